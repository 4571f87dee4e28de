// KRANMAN's side of the binding, met by a small test miniport that binds in its
// MiniportInitialize, takes request records and calls back as an adapter driver does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "outside/kranman/kranman.h"
#include "platform/ndis/host.h"

namespace {

using kranman::kSubmitCompleted;
using kranman::kSubmitPending;
using kranman::kSubmitRefused;
using ::testing::ElementsAre;

constexpr uint32_t kScan = 0x9500260C;
constexpr uint32_t kCardResult = 0x00070000;  // a card result word shifted left by 16
constexpr uint32_t kFailed = 2;
constexpr uint8_t kAnswerByte = 0x5A;
// The fixture adds the number of adapters made so far, so its first adapter gets 3 + 1 = 4; the
// death test at the end uses 3 itself.
constexpr UINT kFirstIrq = 3;

// A device whose line rises on demand; the test miniport's deferred handler lowers it.
class LineDevice final : public ndis::PortDevice {
  public:
    // The tests use this device for its interrupt line alone, so its ports read as 0 and ignore
    // what is written.
    uint16_t readPort(uint32_t) override { return 0; }
    void writePort(uint32_t, uint16_t) override {}
    bool interruptLine() const override { return high; }
    // The level goes up before the notification, so whoever is told and then asks interruptLine()
    // already finds it high.
    void raise() {
        high = true;
        notifyInterrupt();
    }
    bool high = false;
};

// One adapter of the test miniport: how it binds and answers, and what it was handed.
struct TestAdapter {
    // The defaults down to entryPoints make a well-formed binding. Bind reads them during
    // initialisation, so a test that wants a malformed one must change them before Start.
    ULONG bindCode = IOCTL_KRANMAN_BIND;
    ULONG inputLength = sizeof(KranmanBindInput);
    ULONG outputLength = sizeof(KranmanBindOutput);
    bool entryPoints = true;
    // What Submit returns, and unless completeBeforeAnswering is set, also what it does with the
    // record: pending keeps it in held, completed fills it in at once, refused leaves it
    // untouched.
    uint32_t answer = kSubmitPending;
    // Goes before answer in deciding what happens to the record: the call-back runs inside Submit,
    // which then still returns answer.
    bool completeBeforeAnswering = false;
    uint32_t cancelAnswer = kSubmitRefused;
    bool completeOnHalt = true;  // completes what it holds with status 2 before it goes
    // When set, Submit raises this line in the middle of its work. HandleInterrupt lowers the line
    // through the same pointer, so it must be set before the adapter can take an interrupt.
    LineDevice* raiseOnSubmit = nullptr;

    UINT irq = 0;
    NDIS_MINIPORT_INTERRUPT interrupt{};
    ndis::MiniportAdapter* miniport = nullptr;
    // What IofCallDriver returned, while io holds the final result. The two differ when the
    // binding pends: STATUS_PENDING here, STATUS_SUCCESS there.
    NTSTATUS callStatus = 0;
    IO_STATUS_BLOCK io{};
    KranmanBindOutput binding{};
    std::vector<void*> handles;  // the adapter handle of every entry-point call
    // Each record handed to Submit, whatever the answer. The pointers stay here after completion,
    // so a test follows one only while it holds the request itself.
    std::vector<CardRequest*> submitted;
    std::vector<CardRequest*> held;  // answered pending and not completed yet
    std::vector<CardRequest*> cancelled;
    // The order in which Submit began, Submit was about to return, and the interrupt handler ran.
    std::vector<std::string> calls;
};

// MiniportInitialize has no parameter for a test's own data, so Start passes the adapter through
// this global.
TestAdapter* arriving;  // the adapter the next MiniportInitialize brings up

// The TestAdapter's address serves twice, as the miniport context given to NDIS and as the adapter
// handle given to KRANMAN, so the miniport's handlers and the entry points both find their adapter
// here.
TestAdapter& Of(NDIS_HANDLE context) {
    return *static_cast<TestAdapter*>(context);
}

// Fills the whole output with one known byte, and does not touch Output when the request has no
// room for any.
void Answer(CardRequest* r, uint32_t status) {
    r->Status = status;
    if (r->OutputLength)
        std::memset(r->Output, kAnswerByte, r->OutputLength);
}

// Finishes a record as the driver does: status, output, then the completion call-back.
void Complete(TestAdapter& a, CardRequest* r, uint32_t status) {
    // The record leaves held before the call-back, because the call-back may release the request
    // and the record with it; nothing may use r afterwards. A record that was not held, as in a
    // stray completion, is simply not found.
    std::erase(a.held, r);
    Answer(r, status);
    a.binding.Complete(a.binding.Context, r);
}

// The two notes in calls enclose the work, so an interrupt handled before Submit returns would
// appear between "submit" and "answer".
uint32_t Submit(void* handle, CardRequest* r) {
    TestAdapter& a = Of(handle);
    a.handles.push_back(handle);
    a.submitted.push_back(r);
    a.calls.push_back("submit");
    if (a.raiseOnSubmit)
        a.raiseOnSubmit->raise();
    // The record is finished here, so it is not put in held; otherwise Halt would complete it a
    // second time.
    if (a.completeBeforeAnswering) {
        Complete(a, r, kCardResult);
    } else if (a.answer == kSubmitCompleted) {
        // Completion at once makes no call-back: status and output are written into the record,
        // and the returned answer alone tells KRANMAN to read them.
        Answer(r, kCardResult);
    } else if (a.answer == kSubmitPending) {
        a.held.push_back(r);
    }
    a.calls.push_back("answer");
    return a.answer;
}

// Notes the call and gives the configured answer without completing the record, so a cancelled
// request stays in held until the test or Halt completes it.
uint32_t Cancel(void* handle, CardRequest* r) {
    TestAdapter& a = Of(handle);
    a.handles.push_back(handle);
    a.cancelled.push_back(r);
    return a.cancelAnswer;
}

// The binding as the contract has it: open the device, release the file object at once,
// send the control request, wait when it pends, read the answer.
bool Bind(TestAdapter& a) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, KRANMAN_DEVICE_NAME);
    PFILE_OBJECT file;
    PDEVICE_OBJECT device;
    if (!NT_SUCCESS(IoGetDeviceObjectPointer(&name, 0, &file, &device)))
        return false;
    ObfDereferenceObject(file);
    // The TestAdapter's own address becomes the handle that comes back in each entry-point call.
    // Without entryPoints both pointers are null, which KRANMAN has to refuse.
    KranmanBindInput input{&a, a.entryPoints ? Submit : nullptr, a.entryPoints ? Cancel : nullptr};
    KEVENT event;
    KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    PIRP irp = IoBuildDeviceIoControlRequest(a.bindCode, device, &input, a.inputLength, &a.binding,
                                             a.outputLength, FALSE, &event, &a.io);
    if (!irp)
        return false;
    a.callStatus = IofCallDriver(device, irp);
    // The input and the event lie on this stack, and io and the binding are filled when the
    // request ends, so Bind may neither return nor read them while the request still pends.
    if (a.callStatus == STATUS_PENDING)
        KeWaitForSingleObject(&event, UserRequest, UserMode, FALSE, nullptr);
    // Success needs both levels. In the "status word 1" case the request itself ends with
    // STATUS_SUCCESS, but binding.Status is 1 and the adapter does not come up.
    return a.io.Status == STATUS_SUCCESS && a.binding.Status == 0;
}

NDIS_STATUS Initialize(PNDIS_STATUS, PUINT selected, PNDIS_MEDIUM, UINT, NDIS_HANDLE handle,
                       NDIS_HANDLE) {
    *selected = 0;
    TestAdapter& a = *arriving;
    // The context is set before the interrupt is registered and before the binding, since the
    // handlers get their adapter from it.
    NdisMSetAttributes(handle, &a, FALSE, NdisInterfacePcMcia);
    // The interrupt is asked for unshared, so adapters running side by side each need a number of
    // their own; the fixture sees to that.
    if (NdisMRegisterInterrupt(&a.interrupt, handle, a.irq, a.irq, FALSE, FALSE,
                               NdisInterruptLatched) != NDIS_STATUS_SUCCESS)
        return NDIS_STATUS_FAILURE;
    if (Bind(a))
        return NDIS_STATUS_SUCCESS;
    // NDIS does not call Halt for an adapter whose initialisation failed, so the interrupt has to
    // be given back here.
    NdisMDeregisterInterrupt(&a.interrupt);
    return NDIS_STATUS_FAILURE;
}

void HandleInterrupt(NDIS_HANDLE context) {
    TestAdapter& a = Of(context);
    a.calls.push_back("interrupt");
    // Lowers the line as a driver quiets its card; left high, it would keep asking for service.
    a.raiseOnSubmit->high = false;
}

void Halt(NDIS_HANDLE context) {
    TestAdapter& a = Of(context);
    // The loop runs over a copy, because Complete erases each record from held while the loop is
    // under way.
    if (a.completeOnHalt)
        for (CardRequest* r : std::vector(a.held))
            Complete(a, r, kFailed);
    // Gone comes after the completions, so KRANMAN counts as outstanding just what was left
    // behind: 0 with completeOnHalt, 1 without it for one pending request.
    a.binding.Gone(a.binding.Context);
    NdisMDeregisterInterrupt(&a.interrupt);
}

NDIS_STATUS Entry(PVOID driverObject, PVOID registryPath) {
    NDIS_HANDLE wrapper;
    NdisInitializeWrapper(&wrapper, driverObject, registryPath, nullptr);
    // Zeroed first, so the handlers this miniport does not have stay null.
    NDIS_MINIPORT_CHARACTERISTICS c{};
    c.MajorNdisVersion = 3;
    c.HaltHandler = Halt;
    c.HandleInterruptHandler = HandleInterrupt;
    c.InitializeHandler = Initialize;
    return NdisMRegisterMiniport(wrapper, &c, sizeof(c));
}

// Brings a test adapter up under the host; true when its MiniportInitialize succeeded.
bool Start(ndis::Host& host, TestAdapter& a) {
    // Must be set before host.initialize, which runs Initialize before it returns; the next line
    // already reads the outcome.
    arriving = &a;
    a.miniport = &host.initialize(ndis::AdapterSetup{});
    return a.miniport->running();
}

// Copies the bytes, so the result can still be compared after the record they came from is gone.
std::vector<uint8_t> Bytes(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + length};
}

// The stand-in outlives the host, which halts the adapters still running when it goes.
class KranmanTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(host.startDriver(Entry), NDIS_STATUS_SUCCESS); }

    TestAdapter& adapter() {
        // A deque keeps references to its elements valid when more are added at the end, so a test
        // can hold several adapters, and KRANMAN their addresses, while further ones are made.
        TestAdapter& a = adapters.emplace_back();
        // The size already counts the new adapter: the first gets 3 + 1 = 4, the second 5.
        a.irq = kFirstIrq + static_cast<UINT>(adapters.size());
        return a;
    }
    kranman::AdapterId bound(TestAdapter& a) {
        EXPECT_TRUE(Start(host, a));
        // Relies on KRANMAN listing a newly bound adapter last.
        return kranman.adapters().back();
    }

    kranman::Kranman kranman;
    // Members go in reverse order of declaration, so the host goes first. Its halts run Halt,
    // which still needs the TestAdapters and KRANMAN's call-backs; moving host further up would
    // break that.
    std::deque<TestAdapter> adapters;
    LineDevice line;
    ndis::Host host;
};

TEST_F(KranmanTest, BindingIsAnsweredAsConfigured) {
    const struct {
        const char* name;
        kranman::BindBehaviour behaviour;
        NTSTATUS call;
        NTSTATUS io;
        ULONG_PTR information;
        bool bound;
    } cases[] = {
        {"bound", {}, STATUS_SUCCESS, STATUS_SUCCESS, sizeof(KranmanBindOutput), true},
        {"refused",
         {.answer = STATUS_UNSUCCESSFUL},
         STATUS_UNSUCCESSFUL,
         STATUS_UNSUCCESSFUL,
         0,
         false},
        {"status word 1",
         {.outputStatus = 1},
         STATUS_SUCCESS,
         STATUS_SUCCESS,
         sizeof(KranmanBindOutput),
         false},
        {"pending",
         {.pending = true},
         STATUS_PENDING,
         STATUS_SUCCESS,
         sizeof(KranmanBindOutput),
         true},
        {"version",
         {.interfaceVersion = 0x00050123},
         STATUS_SUCCESS,
         STATUS_SUCCESS,
         sizeof(KranmanBindOutput),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kranman.setBindBehaviour(c.behaviour);
        // Adapters bound by earlier cases stay bound, so the count is compared with the one before
        // this case. Over the table it goes 1, 1, 1, 2, 3.
        const size_t before = kranman.adapters().size();
        TestAdapter& a = adapter();
        EXPECT_EQ(Start(host, a), c.bound);
        EXPECT_EQ(a.callStatus, c.call);
        EXPECT_EQ(a.io.Status, c.io);
        EXPECT_EQ(a.io.Information, c.information);
        EXPECT_EQ(kranman.adapters().size(), before + (c.bound ? 1 : 0));
        // A refused request returns no bytes, so its output is not looked at; the status word 1
        // case does return the output, with the refusal in it.
        if (c.information) {
            EXPECT_EQ(a.binding.Status, c.behaviour.outputStatus);
        }
        if (!c.bound)
            continue;
        // The handle KRANMAN holds must be the very address given in the bind input.
        EXPECT_EQ(kranman.report(kranman.adapters().back())->handle, &a);
        EXPECT_EQ(a.binding.InterfaceVersion, c.behaviour.interfaceVersion);
        EXPECT_NE(a.binding.Context, nullptr);
        EXPECT_TRUE(a.binding.Complete && a.binding.Gone && a.binding.Event && a.binding.Reset);
    }
}

TEST_F(KranmanTest, MalformedBindingIsRefused) {
    const struct {
        const char* name;
        ULONG code;
        ULONG inputLength;
        ULONG outputLength;
        bool entryPoints;
        NTSTATUS expected;
    } cases[] = {
        {"another control code", IOCTL_KRANMAN_BIND + 4, sizeof(KranmanBindInput),
         sizeof(KranmanBindOutput), true, STATUS_INVALID_DEVICE_REQUEST},
        {"short input", IOCTL_KRANMAN_BIND, sizeof(KranmanBindInput) - 1, sizeof(KranmanBindOutput),
         true, STATUS_INVALID_PARAMETER},
        {"short output", IOCTL_KRANMAN_BIND, sizeof(KranmanBindInput),
         sizeof(KranmanBindOutput) - 1, true, STATUS_INVALID_PARAMETER},
        {"no entry points", IOCTL_KRANMAN_BIND, sizeof(KranmanBindInput), sizeof(KranmanBindOutput),
         false, STATUS_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestAdapter& a = adapter();
        // Each case spoils one thing and keeps the rest well formed. Adding 4 to the control code
        // leaves its two lowest bits alone, where Windows keeps the transfer method, so only the
        // request asked for differs; the short lengths miss by a single byte.
        a.bindCode = c.code;
        a.inputLength = c.inputLength;
        a.outputLength = c.outputLength;
        a.entryPoints = c.entryPoints;
        EXPECT_FALSE(Start(host, a));
        EXPECT_EQ(a.io.Status, c.expected);
        EXPECT_EQ(a.io.Information, 0u);
    }
    EXPECT_TRUE(kranman.adapters().empty());
}

TEST_F(KranmanTest, SubmittedRecordCarriesWhatKranmanFills) {
    TestAdapter& a = adapter();
    const std::vector<uint8_t> input = {1, 2, 3, 4, 5, 6, 7, 8};
    auto request = kranman.submit(bound(a), kScan, input, 64);
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(a.submitted.size(), 1u);
    // The adapter answers pending by default and request is still held, so the record stays valid
    // for all the checks below.
    const CardRequest& r = *a.submitted[0];
    EXPECT_THAT(a.handles, ElementsAre(&a));
    EXPECT_EQ(r.Code, kScan);
    EXPECT_EQ(r.Flags, 0u);
    EXPECT_EQ(r.InputLength, 8u);
    EXPECT_EQ(r.OutputLength, 64u);
    EXPECT_EQ(Bytes(r.Input, 8), input);
    EXPECT_NE(r.Output, nullptr);
    EXPECT_EQ(r.StatusOut, nullptr);
    EXPECT_EQ(r.PostProcess2, nullptr);
    EXPECT_EQ(r.PostProcess2Context, nullptr);
    EXPECT_EQ(request->submitResult(), kSubmitPending);
    EXPECT_FALSE(request->finished());
    EXPECT_TRUE(request->output().empty());
}

TEST_F(KranmanTest, EachRequestFinishesOnceByItsAnswerOrItsCallBack) {
    const struct {
        const char* name;
        uint32_t answer;
        bool completeBeforeAnswering;
        bool callBackAfterAnswer;
        bool completed;
        unsigned stray;
    } cases[] = {
        {"completed at once", kSubmitCompleted, false, false, true, 0},
        {"pending, then called back", kSubmitPending, false, true, true, 0},
        {"called back before answering pending", kSubmitPending, true, false, true, 0},
        {"refused", kSubmitRefused, false, false, false, 0},
        {"refused, then called back all the same", kSubmitRefused, false, true, false, 1},
        {"completed at once, then called back all the same", kSubmitCompleted, false, true, true,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestAdapter& a = adapter();
        a.answer = c.answer;
        a.completeBeforeAnswering = c.completeBeforeAnswering;
        const kranman::AdapterId id = bound(a);
        // Counts the completion notices. A refused request must give none, since its submitter
        // learns of the refusal from submitResult().
        unsigned notified = 0;
        auto request =
            kranman.submit(id, kScan, {9}, 4, [&](const kranman::Request&) { ++notified; });
        ASSERT_NE(request, nullptr);
        // In the two "all the same" cases the request has already ended by its answer, so this
        // late call-back may change nothing but the adapter's stray count.
        if (c.callBackAfterAnswer)
            Complete(a, a.submitted.back(), kCardResult);
        EXPECT_EQ(request->submitResult(), c.answer);
        EXPECT_TRUE(request->finished());
        EXPECT_EQ(request->completed(), c.completed);
        EXPECT_EQ(notified, c.completed ? 1u : 0u);
        // In the refused case that is called back, Complete has written kCardResult and the answer
        // bytes into the record, yet the request must still report 0 and no output.
        EXPECT_EQ(request->status(), c.completed ? kCardResult : 0u);
        EXPECT_EQ(request->output(),
                  c.completed ? std::vector<uint8_t>(4, kAnswerByte) : std::vector<uint8_t>{});
        EXPECT_EQ(kranman.report(id)->strayCompletions, c.stray);
    }
}

TEST_F(KranmanTest, RequestStaysValidUntilCompletedThoughItsSubmitterLetGo) {
    TestAdapter& a = adapter();
    std::vector<uint8_t> output;
    auto request = kranman.submit(bound(a), kScan, {1, 2, 3}, 8,
                                  [&](const kranman::Request& r) { output = r.output(); });
    std::weak_ptr<kranman::Request> watch = request;
    // Drops the test's only owning reference; from here on KRANMAN alone keeps the request, and
    // the record the adapter holds, alive.
    request.reset();
    EXPECT_FALSE(watch.expired());
    CardRequest* r = a.held.at(0);
    std::vector<uint8_t> inputAtCompletion;
    std::thread driver([&] {
        // The input is read before completing, since the record may be gone once Complete returns.
        inputAtCompletion = Bytes(r->Input, r->InputLength);
        Complete(a, r, kCardResult);
    });
    // The join comes before the checks, because the driver thread writes both vectors they read.
    driver.join();
    EXPECT_EQ(inputAtCompletion, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(output, std::vector<uint8_t>(8, kAnswerByte));
    EXPECT_TRUE(watch.expired()) << "released once finished";
}

TEST_F(KranmanTest, CompletionOnAnotherThreadWakesTheWaiter) {
    TestAdapter& a = adapter();
    auto request = kranman.submit(bound(a), kScan, {}, 4);
    CardRequest* r = a.held.at(0);
    std::thread driver([&] { Complete(a, r, kCardResult); });
    // The half minute only bounds a failure. The driver thread may complete before or after the
    // wait begins, and both must wake it.
    EXPECT_TRUE(request->waitCompleted(std::chrono::seconds(30)));
    driver.join();
    EXPECT_EQ(request->status(), kCardResult);
}

TEST_F(KranmanTest, EventsAreCopiedInOrderPerAdapter) {
    TestAdapter& a = adapter();
    TestAdapter& b = adapter();
    const kranman::AdapterId first = bound(a);
    const kranman::AdapterId second = bound(b);
    EXPECT_NE(a.binding.Context, b.binding.Context);

    KranmanEventRecord scan{};
    scan.Code = EVENT_SCAN_DONE;
    KranmanEventRecord info{};
    info.Code = EVENT_BSS_INFO;
    // Copied by length, so the leading zero byte does not end the address early.
    std::memcpy(info.Address, "\x00\x11\x22\x33\x44\x55", 6);
    info.EventDword = 0x01020304;
    info.Word3 = 7;
    a.binding.Event(a.binding.Context, &scan);
    a.binding.Event(a.binding.Context, &info);
    info.Code = EVENT_AUTHENTICATED;
    b.binding.Event(b.binding.Context, &info);
    info = {};  // the driver's record is valid only during the call

    // Copied out, because the report that holds the events is a temporary.
    const auto events = kranman.report(first)->events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(uint32_t{events[0].Code}, EVENT_SCAN_DONE);  // packed: read by value
    EXPECT_EQ(uint32_t{events[1].Code}, EVENT_BSS_INFO);
    EXPECT_EQ(Bytes(events[1].Address, 6),
              (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(uint32_t{events[1].EventDword}, 0x01020304u);
    EXPECT_EQ(uint16_t{events[1].Word3}, 7);
    const auto other = kranman.report(second)->events;
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(uint32_t{other[0].Code}, EVENT_AUTHENTICATED);
}

TEST_F(KranmanTest, EventsForgottenAreGoneAndLaterOnesKeptForThatAdapterOnly) {
    TestAdapter& a = adapter();
    TestAdapter& b = adapter();
    const kranman::AdapterId first = bound(a);
    const kranman::AdapterId second = bound(b);
    KranmanEventRecord event{};
    event.Code = EVENT_SCAN_DONE;
    a.binding.Event(a.binding.Context, &event);
    b.binding.Event(b.binding.Context, &event);

    // Forgetting clears what has been kept so far and does not stop the recording: the event sent
    // next must arrive, and the second adapter's list must keep its one event.
    kranman.forgetEvents(first);
    kranman.forgetEvents(99);  // no such adapter: nothing happens
    event.Code = EVENT_AUTHENTICATED;
    a.binding.Event(a.binding.Context, &event);

    const auto events = kranman.report(first)->events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(uint32_t{events[0].Code}, EVENT_AUTHENTICATED);
    EXPECT_EQ(kranman.report(second)->events.size(), 1u);
}

TEST_F(KranmanTest, ResetsAndTheAdaptersGoingAreCounted) {
    const struct {
        const char* name;
        bool completeOnHalt;
        size_t outstandingAtGone;
        bool completed;
    } cases[] = {
        {"requests completed before going", true, 0, true},
        {"requests left behind", false, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestAdapter& a = adapter();
        a.completeOnHalt = c.completeOnHalt;
        const kranman::AdapterId id = bound(a);
        a.binding.Reset(a.binding.Context);
        a.binding.Reset(a.binding.Context);
        auto request = kranman.submit(id, kScan, {}, 4);
        // Runs Halt above, which completes the held record or leaves it, and then calls Gone.
        host.halt(*a.miniport);

        const kranman::AdapterReport report = *kranman.report(id);
        EXPECT_EQ(report.resets, 2u);
        EXPECT_EQ(report.goneCalls, 1u);
        EXPECT_EQ(report.outstandingAtGone, c.outstandingAtGone);
        // A request left behind must still finish when the adapter goes, so that nobody waits for
        // it for ever; it ends uncompleted, with status 0.
        EXPECT_TRUE(request->finished());
        EXPECT_EQ(request->completed(), c.completed);
        EXPECT_EQ(request->status(), c.completed ? kFailed : 0u);
        EXPECT_EQ(kranman.submit(id, kScan, {}, 4), nullptr);
        EXPECT_EQ(kranman.cancel(*request), kSubmitRefused);
        // The one handle noted is from the submit before the halt; the later submit and cancel
        // were answered by KRANMAN itself.
        EXPECT_EQ(a.handles.size(), 1u) << "no entry point is called once the adapter went";
    }
    // Two adapters were bound, so 2 is an id that none has.
    EXPECT_EQ(kranman.report(kranman.adapters().size()), std::nullopt);
    EXPECT_EQ(kranman.submit(kranman.adapters().size(), kScan, {}, 4), nullptr);
}

TEST_F(KranmanTest, EntryPointsRunSerialisedWithTheMiniport) {
    TestAdapter& a = adapter();
    const kranman::AdapterId id = bound(a);
    host.bus().attach(0x300, 16, a.irq, line);
    // The interrupt is pumped as soon as the line rises, which is in the middle of Submit. Without
    // serialisation the order would be "submit", "interrupt", "answer".
    line.setInterruptListener([this] { host.pumpInterrupts(); });
    a.raiseOnSubmit = &line;
    kranman.submit(id, kScan, {}, 4);
    EXPECT_THAT(a.calls, ElementsAre("submit", "answer", "interrupt"));
}

TEST_F(KranmanTest, CancelReachesTheAdapterOnlyForARequestItHolds) {
    TestAdapter& a = adapter();
    // Replaces the default kSubmitRefused, which KRANMAN gives by itself for a finished request,
    // so the 0 below can only be the adapter's answer.
    a.cancelAnswer = 0;
    auto request = kranman.submit(bound(a), kScan, {}, 4);
    EXPECT_EQ(kranman.cancel(*request), 0u);
    EXPECT_THAT(a.cancelled, ElementsAre(a.submitted.at(0)));
    // Cancelling did not end the request; this completion does, and the second cancel must then
    // stop short of the adapter.
    Complete(a, a.submitted[0], kCardResult);
    EXPECT_EQ(kranman.cancel(*request), kSubmitRefused);
    EXPECT_EQ(a.cancelled.size(), 1u);
}

TEST(KranmanLifetime, TheDeviceLivesWithTheStandIn) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, KRANMAN_DEVICE_NAME);
    PFILE_OBJECT file;
    PDEVICE_OBJECT device;
    {
        kranman::Kranman stand;
        ASSERT_EQ(IoGetDeviceObjectPointer(&name, 0, &file, &device), STATUS_SUCCESS);
        ObfDereferenceObject(file);
    }
    EXPECT_EQ(IoGetDeviceObjectPointer(&name, 0, &file, &device), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST(KranmanLifetime, GoingBeforeItsAdaptersStopsTheProgram) {
    // The threadsafe style starts the test program anew for the death test instead of running it
    // straight from a fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto stand = std::make_unique<kranman::Kranman>();
            ndis::Host host;
            host.startDriver(Entry);
            TestAdapter a;
            a.irq = kFirstIrq;
            Start(host, a);
            stand.reset();
        },
        "halt the adapters first");
}

}  // namespace
