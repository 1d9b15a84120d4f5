// The program's wide string: a plain growable buffer. It never throws: when memory
// runs out an operation leaves the string as it was (or empty), and the program goes on.
#pragma once

#include <windows.h>

#include <cstddef>

class CString {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    CString() = default;
    CString(const wchar_t* text);
    CString(const wchar_t* text, size_t length);
    CString(const CString& other) : CString(other.c_str(), other.m_length) {}
    CString(CString&& other) noexcept;
    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    ~CString();

    const wchar_t* c_str() const { return m_data ? m_data : L""; }
    size_t GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    wchar_t operator[](size_t i) const { return i < m_length ? m_data[i] : L'\0'; }

    CString& operator+=(const CString& text) { return Append(text.c_str(), text.m_length); }
    CString& operator+=(const wchar_t* text);
    CString& operator+=(wchar_t c) { return Append(&c, 1); }
    bool operator==(const CString& other) const;
    bool operator!=(const CString& other) const { return !(*this == other); }

    CString Mid(size_t start, size_t count = npos) const;
    CString Left(size_t count) const { return Mid(0, count); }
    size_t ReverseFind(wchar_t c) const;
    size_t FindOneOf(const wchar_t* set) const;
    size_t ReverseFindOneOf(const wchar_t* set) const;
    void Truncate(size_t length);
    void Empty() { Truncate(0); }

    // Room for `length` characters and the terminator, to be filled by a system call;
    // null when there is no memory. ReleaseBuffer sets the length that was written.
    wchar_t* GetBuffer(size_t length);
    void ReleaseBuffer(size_t length = npos);

    // Loads a string resource from the resource module; stays empty when there is none.
    BOOL LoadString(UINT id);

private:
    CString& Append(const wchar_t* text, size_t length);
    bool Reserve(size_t capacity);

    wchar_t* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const wchar_t* b);
CString operator+(const wchar_t* a, const CString& b);
