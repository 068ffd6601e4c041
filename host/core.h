// The host's core interface: the current time and the animate switch.
#pragma once

#include "host/time.h"

class Interface {
public:
    TimeValue GetTime() const { return time_; }
    void SetTime(TimeValue t) { time_ = t; }
    // While on, setting an animatable parameter at time t sets a key at t.
    bool AnimateOn() const { return animate_; }
    void SetAnimateMode(bool on) { animate_ = on; }

private:
    TimeValue time_ = 0;
    bool animate_ = false;
};

Interface* GetCOREInterface();

// Sets the animate switch for the lifetime of the guard.
class AnimateGuard {
public:
    explicit AnimateGuard(bool on) : old_(GetCOREInterface()->AnimateOn()) { GetCOREInterface()->SetAnimateMode(on); }
    ~AnimateGuard() { GetCOREInterface()->SetAnimateMode(old_); }
    AnimateGuard(const AnimateGuard&) = delete;
    AnimateGuard& operator=(const AnimateGuard&) = delete;

private:
    bool old_;
};
