// The diagnostic report of /DEBUG: the detected hardware and what the
// animation header says, before any graphics mode is set.
#pragma once

void printDiagnosticReport();
