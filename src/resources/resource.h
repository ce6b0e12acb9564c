// Resource identifiers of TolvaWriter.dll.
#pragma once

// Ties the dialog template to the code: both must use these numbers.
#define IDD_WRITER_DIALOG 2000

#define IDC_FILENAME    1009
#define IDC_TOTAL       1010
#define IDC_TRANSFERRED 1011
#define IDC_REMAIN      1012
#define IDC_PROGRESS    1013
