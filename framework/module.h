// The module the program runs from, and the one its resources are loaded
// from: the program itself unless a resource-only module (a translation
// for the user's language) was set.
#pragma once

#include <windows.h>

HINSTANCE AfxGetInstanceHandle();
void AfxSetInstanceHandle(HINSTANCE module);  // by the entry point
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
