// The application object: prepares the platform and runs the main dialog.
#pragma once

#include "framework.h"

class CquorvelApp : public CWinApp {
public:
    CquorvelApp();
    ~CquorvelApp() override = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
