// Whether the path field names something that exists, asked so that the answer
// never stalls the window. A local path is looked at at once. A path on the
// network can take the network's timeout to answer, so it is looked at on a
// thread of its own, one at a time, and the answer is posted back to the window.
#pragma once

#include "framework.h"
#include "paths.h"

class CPathCheck {
public:
    using ExistsFunction = bool (*)(const CString& path);
    using NetworkFunction = bool (*)(const CString& path);

    // The message that carries an answer back to the window.
    static constexpr UINT kAnswerMessage = WM_APP + 1;

    enum class Answer { No, Yes, Pending };

    // The checks are the system's unless given: a test passes slow ones.
    explicit CPathCheck(ExistsFunction exists = paths::Exists, NetworkFunction onNetwork = paths::IsOnNetwork)
        : m_exists(exists), m_onNetwork(onNetwork) {}

    // Asks about the path; an earlier question still open is forgotten. Pending
    // means that the answer comes later, as kAnswerMessage to the window.
    Answer Ask(HWND window, const CString& path);

    // For kAnswerMessage: true, with the answer, when it answers the latest
    // question; false for an answer that came too late to count.
    bool TakeAnswer(HWND window, WPARAM wParam, LPARAM lParam, bool& exists);

private:
    bool StartLooking(HWND window, const CString& path);

    ExistsFunction m_exists;
    NetworkFunction m_onNetwork;
    UINT m_question = 0;         // numbers each question; an answer carries its number
    bool m_looking = false;      // a thread is looking at a path
    bool m_waiting = false;      // a network question waits for that thread to finish
    CString m_waitingPath;
};
