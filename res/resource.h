// Resource and command ids shared by the resource script and the code.
#pragma once

#define IDD_ABOUT       100
#define IDS_ABOUT_MENU  101
#define IDD_MAIN        102
#define IDS_LOOKING     103
#define IDS_STARTING    104
#define IDI_APP         128

#define IDC_PATH        1000
#define IDC_CONVERT     1001
#define IDC_STATUS      1002

// System-menu command of the About entry: below the system range, low four bits clear.
#define IDM_ABOUT       0x0010

#ifndef IDC_STATIC
#define IDC_STATIC      (-1)
#endif
