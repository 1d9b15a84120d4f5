// Static message maps: plain tables of {message, notification code, id, handler}.
// A class lists the messages it handles; everything else falls through to its
// base class's table and finally to the window's default processing.
#pragma once

#include <windows.h>
#include <shellapi.h>

class CCmdTarget;

enum class MsgSig : unsigned char {
    End,          // closes a table
    Void,         // void Handler()
    SysCommand,   // void Handler(UINT id, LPARAM lParam)
    QueryCursor,  // HCURSOR Handler()
    DropFiles,    // void Handler(HDROP drop)
    Message,      // LRESULT Handler(WPARAM wParam, LPARAM lParam)
};

// The handler of an entry; `sig` in the entry says which member is set.
union MessageHandler {
    constexpr MessageHandler() : plain(nullptr) {}
    constexpr MessageHandler(void (CCmdTarget::*f)()) : plain(f) {}
    constexpr MessageHandler(void (CCmdTarget::*f)(UINT, LPARAM)) : sysCommand(f) {}
    constexpr MessageHandler(HCURSOR (CCmdTarget::*f)()) : queryCursor(f) {}
    constexpr MessageHandler(void (CCmdTarget::*f)(HDROP)) : dropFiles(f) {}
    constexpr MessageHandler(LRESULT (CCmdTarget::*f)(WPARAM, LPARAM)) : message(f) {}
    void (CCmdTarget::*plain)();
    void (CCmdTarget::*sysCommand)(UINT, LPARAM);
    HCURSOR (CCmdTarget::*queryCursor)();
    void (CCmdTarget::*dropFiles)(HDROP);
    LRESULT (CCmdTarget::*message)(WPARAM, LPARAM);
};

struct MessageMapEntry {
    UINT message;
    UINT code;  // notification code, for WM_COMMAND
    UINT id;    // control or command id, for WM_COMMAND
    MsgSig sig;
    MessageHandler handler;
};

struct MessageMap {
    const MessageMap* (*base)();
    const MessageMapEntry* entries;
};

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
    static const MessageMap* GetThisMessageMap();

    // Runs the handler that the map chain names for this message. Returns false
    // when no entry matches, or when the handler asked for default processing.
    bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Called by a handler that wants the message's default processing after all.
    void Default() { m_wantDefault = true; }

protected:
    // Where a command goes when this object's own map does not handle it.
    virtual bool RouteCommandOnward(WPARAM, LPARAM, LRESULT&) { return false; }

private:
    static const MessageMapEntry* Find(const MessageMap* map, UINT message, WPARAM wParam);
    LRESULT Call(const MessageMapEntry& entry, WPARAM wParam, LPARAM lParam);
    bool m_wantDefault = false;
};

// A derived class's handler as a member of the base, which the table can hold.
template <typename Derived, typename R, typename... A>
constexpr auto ToBase(R (Derived::*pfn)(A...))
{
    return static_cast<R (CCmdTarget::*)(A...)>(pfn);
}

#define DECLARE_MESSAGE_MAP()                                        \
public:                                                              \
    const MessageMap* GetMessageMap() const override;                \
    static const MessageMap* GetThisMessageMap();

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                       \
    const MessageMap* theClass::GetMessageMap() const                \
    { return GetThisMessageMap(); }                                  \
    const MessageMap* theClass::GetThisMessageMap()                  \
    {                                                                \
        using ThisClass = theClass;                                  \
        using TheBaseClass = baseClass;                              \
        static_assert(sizeof(ThisClass) > 0, "complete class");     \
        static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                            \
            {0, 0, 0, MsgSig::End, MessageHandler()}                 \
        };                                                           \
        static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                 \
    }

#define ON_COMMAND(id, fn) \
    {WM_COMMAND, 0, (id), MsgSig::Void, ToBase(&ThisClass::fn)},
#define ON_CONTROL(code, id, fn) \
    {WM_COMMAND, (code), (id), MsgSig::Void, ToBase(&ThisClass::fn)},
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_WM_SYSCOMMAND() \
    {WM_SYSCOMMAND, 0, 0, MsgSig::SysCommand, ToBase(&ThisClass::OnSysCommand)},
#define ON_WM_PAINT() \
    {WM_PAINT, 0, 0, MsgSig::Void, ToBase(&ThisClass::OnPaint)},
#define ON_WM_DROPFILES() \
    {WM_DROPFILES, 0, 0, MsgSig::DropFiles, ToBase(&ThisClass::OnDropFiles)},
#define ON_MESSAGE(msg, fn) \
    {(msg), 0, 0, MsgSig::Message, ToBase(&ThisClass::fn)},
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, MsgSig::QueryCursor, ToBase(&ThisClass::OnQueryDragIcon)},
