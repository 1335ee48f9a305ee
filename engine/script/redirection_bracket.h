// Statements that touch files run with the file-system redirection of a 32-bit process on 64-bit Windows
// turned off, so that they see the real system folders; the bracket restores it also when they raise.
#pragma once

class RedirectionOff {
public:
    // Worker threads force it: the redirection is a per-thread setting, not the run's tracked one.
    explicit RedirectionOff(bool force = false);
    ~RedirectionOff();
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    bool force_;
};
