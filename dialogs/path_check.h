// Whether the path field names something that exists, asked so that the answer
// never stalls the window. A local path is looked at at once. A path on the
// network can take the network's timeout to answer, so it is looked at on a
// thread of its own and the answer is posted back to the window. A newer path
// does not wait behind an older one: it gets a thread of its own at once (up to
// a few at a time), and an older one not yet looked at is not looked at at all.
#pragma once

#include "file_calls.h"
#include "framework.h"

class CPathCheck {
public:
    // The message that carries an answer back to the window.
    static constexpr UINT kAnswerMessage = WM_APP + 1;
    // Threads looking at once, at most; a newer path waits for one of them to end.
    static constexpr UINT kMostLooks = 4;
    // How long a thread waits before it looks: a name still being typed is replaced by then.
    static constexpr DWORD kTypingPause = 200;

    enum class Answer { No, Yes, Pending };

    explicit CPathCheck(const FileCalls& calls = FileCalls());
    ~CPathCheck();
    CPathCheck(const CPathCheck&) = delete;
    CPathCheck& operator=(const CPathCheck&) = delete;

    // Asks about the path; an earlier question still open is forgotten. Pending
    // means that the answer comes later, as kAnswerMessage to the window.
    Answer Ask(HWND window, const CString& path);

    // For kAnswerMessage: true, with the answer, when it answers the latest
    // question; false for an answer that came too late to count.
    bool TakeAnswer(HWND window, WPARAM wParam, LPARAM lParam, bool& exists);

    // Whether the latest question waits for its answer.
    bool Pending() const { return m_pending; }
    // Whether the latest question was this path on the network, and its look found it.
    bool Found(const CString& path) const { return m_found && path == m_latestPath; }

    class Latest;

private:
    bool StartLooking(HWND window, const CString& path);
    void Answered(bool exists);

    FileCalls m_calls;
    Latest* m_latest;            // the latest question's number, shared with the threads
    UINT m_question = 0;         // numbers each question; an answer carries its number
    UINT m_looks = 0;            // threads looking at a path
    bool m_waiting = false;      // a network question waits for room to look
    bool m_pending = false;
    bool m_found = false;
    CString m_latestPath;        // the latest network question's path
};
