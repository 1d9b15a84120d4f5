// A single-line edit with a browse button inside its border. The button lives in
// the edit's non-client area, so the edit itself keeps all of its own behaviour.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "wnd.h"

class CMFCEditBrowseCtrl : public CWnd {
public:
    enum class Mode { None, File };

    // Registers "MfcEditBrowse", the class name that dialog templates use for the
    // control; a dialog that holds one calls this before its window is made.
    static BOOL RegisterWindowClass();

    void EnableFileBrowseButton(LPCWSTR defaultExt = nullptr, LPCWSTR filter = nullptr,
                                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);

    // The message that carries the control's setup from the dialog's initialisation data.
    static constexpr UINT kInitMessage = 0x037C;
    // The picture's size at 96 dpi; it grows with the system's dpi.
    static constexpr int kPictureSize = 16;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual void OnBrowse();
    // The folder the file dialog opens in, for the folder part of the field's text;
    // empty leaves it to the dialog. Only a folder off the network is looked at:
    // a share can keep the window's thread waiting for the network's timeout.
    virtual CString InitialFolder(const CString& folder);

private:
    void ApplyInitData(const char* data, size_t size);
    void Refit();
    int PictureSize() const;
    int ButtonWidth() const;
    RECT ButtonRectOnScreen() const;
    bool IsOverButton(POINT screenPoint) const;
    bool IsInTextMargins(POINT screenPoint) const;
    void OnNcCalcSize(RECT* client);
    void PaintTextMargins();
    void SetButtonState(bool pressed, bool hot);
    void DrawButton();
    void OnNcLButtonDown();
    void OnMouseMoveWhileCaptured(POINT clientPoint);
    void OnLButtonUpWhileCaptured(POINT clientPoint);
    void OnNcMouseMove(POINT screenPoint);
    bool IsBrowseKey(UINT msg, WPARAM key, LPARAM lParam) const;
    void BrowseForFile();

    Mode m_mode = Mode::None;
    CString m_defaultExt;
    CString m_filter;
    DWORD m_flags = 0;
    bool m_pressed = false;
    bool m_hot = false;
    bool m_captured = false;
    int m_dpi = 96;
    RECT m_border{};  // the edit's own frame, as thick as it is on each side
};

// Pure helpers of the browse step, kept apart so that they can be checked alone.
namespace editbrowse {
// The text counts as empty when its file-name part, without extension, is blank.
bool CountsAsEmpty(const CString& text);
bool HasInvalidFileNameChars(const CString& text);
// "Name|pattern||" as the file dialog wants it: pairs of NUL-terminated strings.
CString FilterForDialog(const CString& filter);
}  // namespace editbrowse
