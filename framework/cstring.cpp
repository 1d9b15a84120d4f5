/*
 * Keeps counted wide text in one heap block, so embedded null characters survive copying and
 * comparing. Either there is no block and length and capacity are zero, or the block has room for
 * m_capacity characters plus a terminator. Copies, concatenation and resource loading all go
 * through Append, which gets its room from Reserve, while moves hand over the block itself.
 * GetBuffer lends the block to outside code, and ReleaseBuffer must follow to bring the length
 * back in step.
 */
#include "cstring.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "module.h"

CString::CString(const wchar_t* text)
{
    if (text)
        Append(text, std::wcslen(text));
}

CString::CString(const wchar_t* text, size_t length)
{
    Append(text, length);
}

CString::CString(CString&& other) noexcept
    : m_data(other.m_data), m_length(other.m_length), m_capacity(other.m_capacity)
{
    other.m_data = nullptr;
    other.m_length = other.m_capacity = 0;
}

CString& CString::operator=(const CString& other)
{
    if (this != &other) {
        // The old block is kept and reused when large enough; if growing it fails, the string is
        // left empty.
        Truncate(0);
        Append(other.c_str(), other.m_length);
    }
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other) {
        std::free(m_data);
        m_data = other.m_data;
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_length = other.m_capacity = 0;
    }
    return *this;
}

CString::~CString()
{
    std::free(m_data);
}

bool CString::Reserve(size_t capacity)
{
    if (capacity <= m_capacity)
        return true;
    if (capacity > (static_cast<size_t>(-1) / sizeof(wchar_t)) - 1)
        return false;
    // Doubling keeps repeated short appends cheap: from capacity 10, a request for 11 gives 20,
    // while a request for 50 gives 50.
    size_t grown = m_capacity * 2 > capacity ? m_capacity * 2 : capacity;
    auto* data = static_cast<wchar_t*>(std::realloc(m_data, (grown + 1) * sizeof(wchar_t)));
    if (!data)
        return false;
    // Stored only after the check, because a failed realloc leaves the old block valid and still
    // owned here.
    m_data = data;
    m_capacity = grown;
    return true;
}

CString& CString::Append(const wchar_t* text, size_t length)
{
    if (length == 0 || !text || length > npos - m_length - 1)
        return *this;
    // The text may be a part of this very string, which Reserve can move.
    if (m_data && text >= m_data && text < m_data + m_capacity + 1) {
        // The copy has its own block, so the nested call takes the direct path. If the copy gets
        // no memory its length is 0 and nothing is appended.
        CString copy(text, length);
        return Append(copy.c_str(), copy.m_length);
    }
    if (!Reserve(m_length + length))
        return *this;
    std::memcpy(m_data + m_length, text, length * sizeof(wchar_t));
    m_length += length;
    m_data[m_length] = L'\0';
    return *this;
}

CString& CString::operator+=(const wchar_t* text)
{
    return text ? Append(text, std::wcslen(text)) : *this;
}

bool CString::operator==(const CString& other) const
{
    // The zero test keeps memcmp away from a null m_data.
    return m_length == other.m_length &&
           (m_length == 0 || std::memcmp(m_data, other.m_data, m_length * sizeof(wchar_t)) == 0);
}

CString CString::Mid(size_t start, size_t count) const
{
    if (start >= m_length)
        return CString();
    // For "abcdef", Mid(4, 5) has 2 characters available and returns "ef"; the default count of
    // npos is cut the same way.
    size_t available = m_length - start;
    return CString(m_data + start, count < available ? count : available);
}

size_t CString::ReverseFind(wchar_t c) const
{
    // Runs one above the index, since an unsigned counter could not drop below zero to end the
    // loop.
    for (size_t i = m_length; i > 0; --i)
        if (m_data[i - 1] == c)
            return i - 1;
    return npos;
}

size_t CString::FindOneOf(const wchar_t* set) const
{
    for (size_t i = 0; i < m_length; ++i)
        if (std::wcschr(set, m_data[i]))
            return i;
    return npos;
}

size_t CString::ReverseFindOneOf(const wchar_t* set) const
{
    for (size_t i = m_length; i > 0; --i)
        if (std::wcschr(set, m_data[i - 1]))
            return i - 1;
    return npos;
}

void CString::Truncate(size_t length)
{
    // Never lengthens, and is never true for a string without a block, so m_data is not null
    // inside.
    if (length < m_length) {
        m_length = length;
        m_data[m_length] = L'\0';
    }
}

wchar_t* CString::GetBuffer(size_t length)
{
    if (!Reserve(length))
        return nullptr;
    // Reserve(0) succeeds without allocating, yet the terminator below needs a block.
    if (!m_data && !Reserve(1))
        return nullptr;
    // What the caller finds is the text so far: a call that fills the buffer only
    // on success, or reads it first (as a file dialog does), sees no stale memory.
    m_data[m_length] = L'\0';
    return m_data;
}

void CString::ReleaseBuffer(size_t length)
{
    if (!m_data)
        return;
    if (length == npos)
        length = std::wcslen(m_data);
    // Clamped so that the terminator stays inside the block.
    m_length = length < m_capacity ? length : m_capacity;
    m_data[m_length] = L'\0';
}

BOOL CString::LoadString(UINT id)
{
    const wchar_t* text = nullptr;
    // With a zero buffer size the call hands back a pointer into the resource itself.
    int length = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    Empty();
    if (length <= 0 || !text)
        return FALSE;
    // Resource strings are counted, not null-terminated, so the returned length must be passed on.
    Append(text, static_cast<size_t>(length));
    return TRUE;
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, const wchar_t* b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const wchar_t* a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}
