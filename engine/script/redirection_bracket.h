// Statements that touch files run with the file-system redirection of a 32-bit process on 64-bit Windows
// turned off, so that they see the real system folders; the bracket restores it also when they raise.
#pragma once

#include <windows.h>

class RedirectionOff {
public:
    RedirectionOff();
    ~RedirectionOff();
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    PVOID oldValue_ = nullptr;
    bool disabled_ = false;
};
