// A headless material editor: the side of the rollouts that keeps the pages and the time.
#pragma once

#include <memory>
#include <vector>

#include "host/params.h"
#include "host/ui.h"

// Keeps the rollout pages that maps add, in the order they were added, and the editor's time
// at which rollouts read and store values. Deleting a page sends WM_DESTROY to its dialog
// first; the editor deletes the pages it still holds when it goes.
class HeadlessMtlParams : public IMtlParams {
public:
    HeadlessMtlParams() = default;
    explicit HeadlessMtlParams(TimeValue t) : time_(t) {}
    ~HeadlessMtlParams() override;
    HeadlessMtlParams(const HeadlessMtlParams&) = delete;
    HeadlessMtlParams& operator=(const HeadlessMtlParams&) = delete;

    TimeValue GetTime() override { return time_; }
    void SetTime(TimeValue t) { time_ = t; }

    // None when the module lacks the template.
    HWND AddRollupPage(HINSTANCE hInst, int dlgTemplate, const char* title, int rollupFlags) override;
    void DeleteRollupPage(HWND hRollup) override;
    int NumRollupPages() override { return static_cast<int>(pages_.size()); }
    HWND GetRollupPage(int i) override;

    // The first page with that title, or none.
    HWND FindRollupPage(const char* title);
    // Deletes every page, last added first.
    void DeleteAllRollupPages();

private:
    TimeValue time_ = 0;
    std::vector<std::unique_ptr<HostDialog>> pages_;
};
