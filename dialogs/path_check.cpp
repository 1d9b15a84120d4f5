#include "path_check.h"

#include <new>

// The number of the window's latest question, read by the threads that look, which
// may outlive the window: the last one to let go of it deletes it.
class CPathCheck::Latest {
public:
    void Hold() { ::InterlockedIncrement(&m_holders); }
    void Release()
    {
        if (::InterlockedDecrement(&m_holders) == 0)
            delete this;
    }
    void Set(UINT question) { ::InterlockedExchange(&m_question, static_cast<LONG>(question)); }
    bool Is(UINT question) { return static_cast<UINT>(::InterlockedCompareExchange(&m_question, 0, 0)) == question; }

private:
    volatile LONG m_holders = 1;
    volatile LONG m_question = 0;
};

namespace {

// What one thread takes with it: its own copy of the path, so that nothing is
// shared with the window's thread while it looks but the latest question's number.
struct Look {
    HWND window;
    UINT question;
    CString path;
    bool (*exists)(const CString& path);
    CPathCheck::Latest* latest;
};

DWORD WINAPI LookAtPath(void* parameter)
{
    Look* look = static_cast<Look*>(parameter);
    ::Sleep(CPathCheck::kTypingPause);
    bool replaced = look->latest && !look->latest->Is(look->question);
    bool exists = !replaced && look->exists(look->path);
    ::PostMessageW(look->window, CPathCheck::kAnswerMessage, look->question, exists);
    if (look->latest)
        look->latest->Release();
    delete look;
    return 0;
}

}  // namespace

CPathCheck::CPathCheck(const FileCalls& calls) : m_calls(calls), m_latest(new (std::nothrow) Latest) {}

CPathCheck::~CPathCheck()
{
    if (m_latest)
        m_latest->Release();
}

CPathCheck::Answer CPathCheck::Ask(HWND window, const CString& path)
{
    ++m_question;
    if (m_latest)
        m_latest->Set(m_question);
    m_waiting = false;
    m_pending = false;
    m_found = false;
    m_latestPath.Empty();
    if (!m_calls.onNetwork(path))
        return m_calls.exists(path) ? Answer::Yes : Answer::No;
    m_latestPath = path;
    m_pending = true;
    if (m_looks >= kMostLooks) {
        m_waiting = true;
        return Answer::Pending;
    }
    if (StartLooking(window, path))
        return Answer::Pending;
    // Without a thread the window waits, as it always did.
    Answered(m_calls.exists(path));
    return m_found ? Answer::Yes : Answer::No;
}

bool CPathCheck::StartLooking(HWND window, const CString& path)
{
    Look* look = new (std::nothrow) Look{window, m_question, path, m_calls.exists, m_latest};
    if (!look)
        return false;
    if (m_latest)
        m_latest->Hold();
    HANDLE thread = ::CreateThread(nullptr, 0, LookAtPath, look, 0, nullptr);
    if (!thread) {
        if (m_latest)
            m_latest->Release();
        delete look;
        return false;
    }
    ::CloseHandle(thread);
    ++m_looks;
    return true;
}

void CPathCheck::Answered(bool exists)
{
    m_pending = false;
    m_found = exists;
}

bool CPathCheck::TakeAnswer(HWND window, WPARAM wParam, LPARAM lParam, bool& exists)
{
    // Posted by another program while no thread looks: nothing to answer.
    if (m_looks == 0)
        return false;
    --m_looks;
    if (m_waiting) {
        // The latest path waited for room, which this thread has just made.
        m_waiting = false;
        if (!StartLooking(window, m_latestPath)) {
            Answered(m_calls.exists(m_latestPath));
            exists = m_found;
            return true;
        }
        return false;
    }
    if (!m_pending || static_cast<UINT>(wParam) != m_question)
        return false;
    Answered(lParam != 0);
    exists = m_found;
    return true;
}
