#pragma once

// The text of --help: each platform has its own (help_text.cpp, linux/help_text.cpp).
const char* HelpText();
