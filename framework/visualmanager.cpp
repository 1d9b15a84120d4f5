/*
 * Draws the browse button through one shared manager that can be replaced at run time.
 * SetDefaultManager creates the manager from a class record's factory function, and GetInstance
 * hands it out, making a classic one if none is set. The themed manager falls back on the classic
 * drawing of its base class when no theme can be opened.
 */
#include "visualmanager.h"

#include <new>

#include <vssym32.h>

#include "lazy.h"

std::unique_ptr<CMFCVisualManager> CMFCVisualManager::s_instance;

static CMFCVisualManager* CreateClassic() { return new (std::nothrow) CMFCVisualManager; }
static CMFCVisualManager* CreateWindowsTheme() { return new (std::nothrow) CMFCVisualManagerWindows; }

const CRuntimeClass CMFCVisualManager::runtimeClass = {"CMFCVisualManager", &CreateClassic};
const CRuntimeClass CMFCVisualManagerWindows::runtimeClass = {"CMFCVisualManagerWindows", &CreateWindowsTheme};

void CMFCVisualManager::SetDefaultManager(const CRuntimeClass* managerClass)
{
    // The old manager is deleted here, so a pointer from an earlier GetInstance must not be kept.
    // A factory that returns null leaves none set, and GetInstance tries a classic one.
    if (managerClass && managerClass->m_pfnCreateObject)
        s_instance.reset(managerClass->m_pfnCreateObject());
}

CMFCVisualManager* CMFCVisualManager::GetInstance()
{
    if (!s_instance)
        s_instance.reset(new (std::nothrow) CMFCVisualManager);
    // Without memory for a manager, a static one still draws the classic look.
    static CMFCVisualManager fallback;
    return s_instance ? s_instance.get() : &fallback;
}

void CMFCVisualManager::OnDrawBrowseButton(HDC dc, const RECT& rect, HWND, bool pressed, bool)
{
    RECT r = rect;
    ::DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
}

void CMFCVisualManagerWindows::OnDrawBrowseButton(HDC dc, const RECT& rect, HWND control, bool pressed, bool hot)
{
    HTHEME theme = lazy::IsAppThemed() ? lazy::OpenThemeData(control, L"BUTTON") : nullptr;
    if (!theme) {
        CMFCVisualManager::OnDrawBrowseButton(dc, rect, control, pressed, hot);
        return;
    }
    // Pressed wins over hot when both are set.
    int state = pressed ? PBS_PRESSED : hot ? PBS_HOT : PBS_NORMAL;
    lazy::DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &rect, nullptr);
    lazy::CloseThemeData(theme);
}
