#include "path_check.h"

#include <new>

namespace {

// What one thread takes with it: its own copy of the path, so that nothing is
// shared with the window's thread while it looks.
struct Look {
    HWND window;
    UINT question;
    CString path;
    CPathCheck::ExistsFunction exists;
};

DWORD WINAPI LookAtPath(void* parameter)
{
    Look* look = static_cast<Look*>(parameter);
    bool exists = look->exists(look->path);
    ::PostMessageW(look->window, CPathCheck::kAnswerMessage, look->question, exists);
    delete look;
    return 0;
}

}  // namespace

CPathCheck::Answer CPathCheck::Ask(HWND window, const CString& path)
{
    ++m_question;
    m_waiting = false;
    if (!m_onNetwork(path))
        return m_exists(path) ? Answer::Yes : Answer::No;
    if (m_looking) {
        m_waiting = true;
        m_waitingPath = path;
        return Answer::Pending;
    }
    if (StartLooking(window, path))
        return Answer::Pending;
    // Without a thread the window waits, as it always did.
    return m_exists(path) ? Answer::Yes : Answer::No;
}

bool CPathCheck::StartLooking(HWND window, const CString& path)
{
    Look* look = new (std::nothrow) Look{window, m_question, path, m_exists};
    if (!look)
        return false;
    HANDLE thread = ::CreateThread(nullptr, 0, LookAtPath, look, 0, nullptr);
    if (!thread) {
        delete look;
        return false;
    }
    ::CloseHandle(thread);
    m_looking = true;
    return true;
}

bool CPathCheck::TakeAnswer(HWND window, WPARAM wParam, LPARAM lParam, bool& exists)
{
    // Posted by another program while no thread looks: nothing to answer.
    if (!m_looking)
        return false;
    m_looking = false;
    if (m_waiting) {
        // The text changed while the thread looked: the latest path is looked at now.
        m_waiting = false;
        CString path = m_waitingPath;
        if (!StartLooking(window, path)) {
            exists = m_exists(path);
            return true;
        }
        return false;
    }
    if (static_cast<UINT>(wParam) != m_question)
        return false;
    exists = lParam != 0;
    return true;
}
