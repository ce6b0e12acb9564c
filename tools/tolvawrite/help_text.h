#pragma once

// The text of --help.
const char* HelpText();
