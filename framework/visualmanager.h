// Who draws the program's own controls: a classic look, or the native theme.
#pragma once

#include <windows.h>
#include <memory>

class CMFCVisualManager;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    CMFCVisualManager* (*m_pfnCreateObject)();
};

#define RUNTIME_CLASS(theClass) (&theClass::runtimeClass)

class CMFCVisualManager {
public:
    CMFCVisualManager() = default;
    CMFCVisualManager(const CMFCVisualManager&) = delete;
    CMFCVisualManager& operator=(const CMFCVisualManager&) = delete;
    virtual ~CMFCVisualManager() = default;

    static void SetDefaultManager(const CRuntimeClass* managerClass);
    static CMFCVisualManager* GetInstance();

    // The push button that an edit-browse control draws inside its border.
    virtual void OnDrawBrowseButton(HDC dc, const RECT& rect, HWND control, bool pressed, bool hot);

    static const CRuntimeClass runtimeClass;

private:
    static std::unique_ptr<CMFCVisualManager> s_instance;
};

class CMFCVisualManagerWindows : public CMFCVisualManager {
public:
    void OnDrawBrowseButton(HDC dc, const RECT& rect, HWND control, bool pressed, bool hot) override;
    static const CRuntimeClass runtimeClass;
};
