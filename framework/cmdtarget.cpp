/*
 * Turns a window message into a call of a member function. Dispatch searches the chain of tables,
 * the most derived class first, and Call picks the handler's signature from the entry found. A
 * command without an entry goes to RouteCommandOnward instead.
 */
#include "cmdtarget.h"

const MessageMap* CCmdTarget::GetThisMessageMap()
{
    // The root table holds only the closing entry, and its null base ends the search.
    static const MessageMapEntry entries[] = {{0, 0, 0, MsgSig::End, MessageHandler()}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

const MessageMapEntry* CCmdTarget::Find(const MessageMap* map, UINT message, WPARAM wParam)
{
    for (; map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->sig != MsgSig::End; ++e) {
            if (e->message != message)
                continue;
            // A command must match in id and code too: BN_CLICKED is 0, so a click also fits an
            // ON_COMMAND entry with the button's id.
            if (message == WM_COMMAND && (e->id != LOWORD(wParam) || e->code != HIWORD(wParam)))
                continue;
            return e;
        }
    }
    return nullptr;
}

LRESULT CCmdTarget::Call(const MessageMapEntry& e, WPARAM wParam, LPARAM lParam)
{
    switch (e.sig) {
    case MsgSig::Void:
        (this->*e.handler.plain)();
        return 0;
    case MsgSig::SysCommand:
        (this->*e.handler.sysCommand)(static_cast<UINT>(wParam), lParam);
        return 0;
    case MsgSig::QueryCursor:
        return reinterpret_cast<LRESULT>((this->*e.handler.queryCursor)());
    case MsgSig::DropFiles:
        (this->*e.handler.dropFiles)(reinterpret_cast<HDROP>(wParam));
        return 0;
    case MsgSig::Message:
        return (this->*e.handler.message)(wParam, lParam);
    case MsgSig::End:
        break;
    }
    return 0;
}

bool CCmdTarget::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const MessageMapEntry* entry = Find(GetMessageMap(), message, wParam);
    if (!entry)
        return message == WM_COMMAND && RouteCommandOnward(wParam, lParam, result);
    // Saved and restored: a handler may run a nested modal loop that dispatches to us again.
    bool outer = m_wantDefault;
    m_wantDefault = false;
    result = Call(*entry, wParam, lParam);
    // False once the handler has called Default(), even though result is already set.
    bool handled = !m_wantDefault;
    m_wantDefault = outer;
    return handled;
}
