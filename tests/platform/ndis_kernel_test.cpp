// The kernel routines as a binding caller and a device answering it see them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/ndis/device_namespace.h"
#include "platform/ndis/host.h"

namespace {

// With the buffered method, input and output share one system buffer, which dispatch reads and
// then overwrites.
constexpr ULONG kEcho = CTL_CODE(0x8123, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS);
// The severity bits mark a warning, which is no error, so output is still copied back.
constexpr NTSTATUS kWarning = static_cast<NTSTATUS>(0x80000005);
// Fills the caller's output buffer beforehand, so that bytes the kernel did not write can be told
// apart.
constexpr uint8_t kUntouched = 0xEE;

// The result points at text without copying it, so text must outlive the name.
UNICODE_STRING Name(const char16_t* text) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, text);
    return name;
}

// What a caller of one request sees.
struct Outcome {
    NTSTATUS call = 0;
    // Starting values that give away a status block nobody filled in; no test expects a count of
    // 99.
    IO_STATUS_BLOCK io{STATUS_UNSUCCESSFUL, 99};
    std::vector<uint8_t> output = std::vector<uint8_t>(8, kUntouched);
};

// When the device completes a request relative to the return of its dispatch routine. In the two
// pending cases the caller sees STATUS_PENDING and learns the result from the event.
enum class Answer {
    AtOnce,
    Pending,             // the test completes the held request
    CompletedMeanwhile,  // pending, completed by another thread before the dispatch returns
};

// A device named \Device\Echo: answers kEcho with each input byte plus one, with the status
// and byte count the test chose.
class KernelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device = ndis::createDevice(u"\\Device\\Echo", [this](PIRP irp) { return dispatch(irp); });
        ASSERT_NE(device, nullptr);
    }
    // A test that deletes the device itself must set the pointer to null, or it would be deleted
    // twice.
    void TearDown() override {
        if (device)
            ndis::deleteDevice(device);
    }

    // Records what arrived, writes the answer in place and then completes the request as the test
    // chose. The status and count come from the members, so a test sets them before sending.
    NTSTATUS dispatch(PIRP irp) {
        const IO_STACK_LOCATION& stack = *IoGetCurrentIrpStackLocation(irp);
        const auto& control = stack.Parameters.DeviceIoControl;
        seen.push_back(control.IoControlCode);
        seenMajor = stack.MajorFunction;
        auto* buffer = static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer);
        // The input must be copied out first, because the loop below writes its answer over the
        // same buffer.
        seenInput.assign(buffer, buffer + control.InputBufferLength);
        // Fills the whole output length whatever count is reported. Input {1, 2, 3, 4} with 8
        // bytes of output gives 2, 3, 4, 5 and then four times 0x55.
        for (ULONG i = 0; i < control.OutputBufferLength; ++i)
            buffer[i] = static_cast<uint8_t>(i < seenInput.size() ? seenInput[i] + 1 : 0x55);
        // Set before completion, which may free the request; afterwards irp is not touched again.
        irp->IoStatus = {status, information};
        if (answer == Answer::AtOnce) {
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            return status;
        }
        // Joining here makes sure that the completion is over before STATUS_PENDING is returned,
        // the order a caller might least expect.
        if (answer == Answer::CompletedMeanwhile)
            std::thread([irp] { IoCompleteRequest(irp, IO_NO_INCREMENT); }).join();
        else
            held = irp;
        return STATUS_PENDING;
    }

    // Builds and sends kEcho with input {1, 2, 3, 4} and an 8-byte output buffer.
    const Outcome& send(KEVENT& event, BOOLEAN internal = FALSE) {
        uint8_t input[] = {1, 2, 3, 4};
        // The request keeps pointers to the output bytes, the status block and the event, and a
        // pending one writes to them after this function has returned. That is why the result is a
        // member, and why the event belongs to the caller.
        out = {};
        PIRP irp = IoBuildDeviceIoControlRequest(kEcho, device, input, sizeof(input),
                                                 out.output.data(), 8, internal, &event, &out.io);
        EXPECT_NE(irp, nullptr);
        out.call = IofCallDriver(device, irp);
        return out;
    }
    // The event lives only for this call, so this suits requests that complete before the send
    // returns; a pending one needs send() with an event that lasts.
    const Outcome& call() {
        KEVENT event;
        KeInitializeEvent(&event, SynchronizationEvent, FALSE);
        return send(event);
    }

    ndis::Host host;
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = STATUS_SUCCESS;
    ULONG_PTR information = 4;
    Answer answer = Answer::AtOnce;
    // The request left open by Answer::Pending. The test has to complete it exactly once.
    PIRP held = nullptr;
    Outcome out;
    std::vector<ULONG> seen;
    UCHAR seenMajor = 0;
    std::vector<uint8_t> seenInput;
};

TEST(UnicodeString, CountsBytesWithoutTheTerminator) {
    // 40000 characters need 80000 bytes, more than a 16-bit count can hold, so the length is
    // capped at the even 0xFFFC with room for a terminator. For an ordinary name, 15 characters
    // give 30 and 32.
    const std::u16string longest(40000, u'x');
    const struct {
        const char16_t* text;
        USHORT length;
        USHORT maximum;
    } cases[] = {
        {u"\\Device\\KRANMAN", 30, 32},
        {u"", 0, 2},
        {nullptr, 0, 0},
        {longest.c_str(), 0xFFFC, 0xFFFE},
    };
    for (const auto& c : cases) {
        UNICODE_STRING s = Name(c.text);
        EXPECT_EQ(s.Length, c.length);
        EXPECT_EQ(s.MaximumLength, c.maximum);
        EXPECT_EQ(s.Buffer, c.text);
    }
}

TEST_F(KernelTest, DevicesAreFoundByTheirWholeNameInAnyCase) {
    // Part of a name or a longer name does not match. The last row has a length of 3 bytes, which
    // splits a 16-bit character and makes the name invalid rather than unknown.
    const struct {
        UNICODE_STRING name;
        NTSTATUS expected;
    } cases[] = {
        {Name(u"\\Device\\Echo"), STATUS_SUCCESS},
        {Name(u"\\DEVICE\\echo"), STATUS_SUCCESS},
        {Name(u"\\Device\\Ech"), STATUS_OBJECT_NAME_NOT_FOUND},
        {Name(u"\\Device\\Echo2"), STATUS_OBJECT_NAME_NOT_FOUND},
        {Name(u"\\Device\\Absent"), STATUS_OBJECT_NAME_NOT_FOUND},
        {Name(u""), STATUS_OBJECT_NAME_NOT_FOUND},
        {{3, 4, const_cast<PWSTR>(u"\\D")}, STATUS_OBJECT_NAME_INVALID},
    };
    for (auto c : cases) {
        PFILE_OBJECT file = nullptr;
        PDEVICE_OBJECT found = nullptr;
        EXPECT_EQ(IoGetDeviceObjectPointer(&c.name, 0, &file, &found), c.expected);
        if (c.expected != STATUS_SUCCESS)
            continue;
        EXPECT_EQ(found, device);
        // A successful lookup hands over a reference to the file object, which would otherwise
        // keep the device alive past its deletion.
        ObfDereferenceObject(file);
    }
    // Names are compared without regard to case here too, so this one clashes with the fixture's
    // device.
    EXPECT_EQ(ndis::createDevice(u"\\device\\ECHO", [](PIRP) { return STATUS_SUCCESS; }), nullptr)
        << "a taken name";
    EXPECT_EQ(ndis::createDevice(u"", [](PIRP) { return STATUS_SUCCESS; }), nullptr);
}

TEST_F(KernelTest, AnswerIsCopiedBackByItsByteCountUnlessItIsAnError) {
    // The device's count is limited to the 8 bytes of the buffer, so 100 is reported as 8. A
    // warning still copies its 2 bytes; an error reports its count of 4 but leaves the output
    // untouched.
    const struct {
        NTSTATUS status;
        ULONG_PTR information;
        ULONG_PTR reported;
        std::vector<uint8_t> output;
    } cases[] = {
        {STATUS_SUCCESS, 4, 4, {2, 3, 4, 5, kUntouched, kUntouched, kUntouched, kUntouched}},
        {STATUS_SUCCESS, 0, 0, std::vector<uint8_t>(8, kUntouched)},
        {STATUS_SUCCESS, 100, 8, {2, 3, 4, 5, 0x55, 0x55, 0x55, 0x55}},
        {kWarning,
         2,
         2,
         {2, 3, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},
        {STATUS_UNSUCCESSFUL, 4, 4, std::vector<uint8_t>(8, kUntouched)},
    };
    for (const auto& c : cases) {
        status = c.status;
        information = c.information;
        const Outcome& o = call();
        EXPECT_EQ(o.call, c.status);
        EXPECT_EQ(o.io.Status, c.status);
        EXPECT_EQ(o.io.Information, c.reported);
        EXPECT_EQ(o.output, c.output);
    }
    // Each of the five requests reached the device once, the failing one included.
    EXPECT_EQ(seen, std::vector<ULONG>(5, kEcho));
    EXPECT_EQ(seenMajor, IRP_MJ_DEVICE_CONTROL);
    EXPECT_EQ(seenInput, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(ndis::kernelObjectCounts().requests, 0u) << "completed requests are freed";
}

TEST_F(KernelTest, InternalRequestsCarryTheirOwnMajorFunction) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    send(event, TRUE);
    EXPECT_EQ(seenMajor, IRP_MJ_INTERNAL_DEVICE_CONTROL);
}

TEST_F(KernelTest, PendingAnswerCompletedFromAnotherThreadEndsTheWait) {
    // Covers both orders: completion after the dispatch routine has returned, and before it.
    for (const Answer a : {Answer::Pending, Answer::CompletedMeanwhile}) {
        answer = a;
        held = nullptr;
        KEVENT event;
        KeInitializeEvent(&event, SynchronizationEvent, FALSE);
        EXPECT_EQ(send(event).call, STATUS_PENDING);
        std::thread completer;
        // Null in the second round, where dispatch has already completed the request and no thread
        // is needed.
        if (held)
            completer = std::thread([irp = held] { IoCompleteRequest(irp, IO_NO_INCREMENT); });
        // There is no timeout, so a lost signal would show as a hang. The results are read only
        // after this wait, since another thread may be writing them until then.
        EXPECT_EQ(KeWaitForSingleObject(&event, UserRequest, UserMode, FALSE, nullptr),
                  STATUS_SUCCESS);
        // The signal can come before the completing call has returned, so the thread is joined
        // before the counts are checked and the event goes out of scope.
        if (completer.joinable())
            completer.join();
        EXPECT_EQ(out.io.Status, STATUS_SUCCESS);
        EXPECT_EQ(out.io.Information, 4u);
        EXPECT_EQ(out.output, (std::vector<uint8_t>{2, 3, 4, 5, kUntouched, kUntouched, kUntouched,
                                                    kUntouched}));
        EXPECT_EQ(ndis::kernelObjectCounts().requests, 0u);
    }
}

TEST_F(KernelTest, RequestsThatCannotBeBuilt) {
    uint8_t buffer[8];
    IO_STATUS_BLOCK io;
    // Each row differs from a request that could be built in one respect. The buffered method is
    // zero, so OR-ing another method into the code selects that one.
    const struct {
        const char* name;
        ULONG code;
        bool device;
        PVOID input;
        PVOID output;
        PIO_STATUS_BLOCK io;
        bool fault;
    } cases[] = {
        {"no device", kEcho, false, buffer, buffer, &io, false},
        {"method neither", kEcho | METHOD_NEITHER, true, buffer, buffer, &io, false},
        {"direct method", kEcho | METHOD_OUT_DIRECT, true, buffer, buffer, &io, false},
        {"input length without buffer", kEcho, true, nullptr, buffer, &io, false},
        {"output length without buffer", kEcho, true, buffer, nullptr, &io, false},
        {"no status block", kEcho, true, buffer, buffer, nullptr, false},
        {"host fault", kEcho, true, buffer, buffer, &io, true},
    };
    for (const auto& c : cases) {
        // Written for each row, so the fault is on for the last row alone.
        host.faults().buildRequestFails = c.fault;
        EXPECT_EQ(IoBuildDeviceIoControlRequest(c.code, c.device ? device : nullptr, c.input, 8,
                                                c.output, 8, FALSE, nullptr, c.io),
                  nullptr)
            << c.name;
    }
    EXPECT_EQ(ndis::kernelObjectCounts().requests, 0u);
}

TEST_F(KernelTest, FileObjectsKeepADeletedDeviceUntilDereferenced) {
    UNICODE_STRING name = Name(u"\\Device\\Echo");
    PFILE_OBJECT first, second;
    PDEVICE_OBJECT found;
    ASSERT_EQ(IoGetDeviceObjectPointer(&name, 0, &first, &found), STATUS_SUCCESS);
    ASSERT_EQ(IoGetDeviceObjectPointer(&name, 0, &second, &found), STATUS_SUCCESS);
    EXPECT_EQ(ndis::kernelObjectCounts().files, 2u);
    ObfDereferenceObject(second);
    EXPECT_EQ(ndis::kernelObjectCounts().files, 1u);

    // The name disappears at once, but the object stays as long as first refers to it. That
    // reference is what keeps the device pointer usable for the call below.
    ndis::deleteDevice(device);
    EXPECT_EQ(IoGetDeviceObjectPointer(&name, 0, &second, &found), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(ndis::kernelObjectCounts().devices, 1u) << "the file object still holds it";
    // The request is still completed, with the error in both the return value and the status
    // block, so a caller waiting on the event is not left hanging.
    const Outcome& o = call();
    EXPECT_EQ(o.call, STATUS_NO_SUCH_DEVICE);
    EXPECT_EQ(o.io.Status, STATUS_NO_SUCH_DEVICE);
    EXPECT_TRUE(seen.empty()) << "the dispatch routine is gone with the device";

    // The last reference frees the device, and the null pointer keeps TearDown from deleting it
    // again.
    ObfDereferenceObject(first);
    device = nullptr;
    const ndis::KernelObjectCounts counts = ndis::kernelObjectCounts();
    EXPECT_EQ(counts.devices, 0u);
    EXPECT_EQ(counts.files, 0u);
    EXPECT_EQ(counts.requests, 0u);
}

TEST_F(KernelTest, WaitsEndOnTheSignalOrTheTimeout) {
    // Timeouts count units of 100 ns: negative ones run from now, positive ones are points in time
    // since 1601, and zero only looks at the event.
    LARGE_INTEGER zero{}, shortWait{}, past{};
    shortWait.QuadPart = -1;  // 100 ns from now
    past.QuadPart = 1;        // early in 1601
    // A synchronization event is reset by the wait it satisfies, so a second wait times out; a
    // notification event stays signalled. A null timeout waits without end and is therefore used
    // only with an event already signalled.
    const struct {
        EVENT_TYPE type;
        BOOLEAN signalled;
        LARGE_INTEGER* timeout;
        NTSTATUS first;
        NTSTATUS second;
    } cases[] = {
        {SynchronizationEvent, TRUE, &zero, STATUS_SUCCESS, STATUS_TIMEOUT},
        {NotificationEvent, TRUE, &zero, STATUS_SUCCESS, STATUS_SUCCESS},
        {SynchronizationEvent, TRUE, nullptr, STATUS_SUCCESS, STATUS_TIMEOUT},
        {SynchronizationEvent, FALSE, &zero, STATUS_TIMEOUT, STATUS_TIMEOUT},
        {NotificationEvent, FALSE, &shortWait, STATUS_TIMEOUT, STATUS_TIMEOUT},
        {SynchronizationEvent, FALSE, &past, STATUS_TIMEOUT, STATUS_TIMEOUT},
    };
    for (const auto& c : cases) {
        KEVENT event;
        KeInitializeEvent(&event, c.type, c.signalled);
        EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, c.timeout), c.first);
        EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), c.second);
    }
}

TEST_F(KernelTest, MisusedObjectsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UNICODE_STRING name = Name(u"\\Device\\Echo");
    EXPECT_DEATH(
        {
            PFILE_OBJECT file;
            PDEVICE_OBJECT found;
            IoGetDeviceObjectPointer(&name, 0, &file, &found);
            ObfDereferenceObject(file);
            ObfDereferenceObject(file);
        },
        "holds no reference");
    // Creating a device gives its owner no reference to drop; only a lookup by name does.
    EXPECT_DEATH({ ObfDereferenceObject(device); }, "holds no reference");
    // The first completion frees the request, so the second names one that is gone. The change to
    // answer happens in the child process and does not reach the check below.
    EXPECT_DEATH(
        {
            answer = Answer::Pending;
            KEVENT event;
            KeInitializeEvent(&event, NotificationEvent, FALSE);
            send(event);
            IoCompleteRequest(held, IO_NO_INCREMENT);
            IoCompleteRequest(held, IO_NO_INCREMENT);
        },
        "does not exist");
    // A dispatch routine must either complete the request or return STATUS_PENDING. This one does
    // neither, which would leave its caller waiting for good, so the host stops the program.
    EXPECT_DEATH(
        {
            PDEVICE_OBJECT careless =
                ndis::createDevice(u"\\Device\\Careless", [](PIRP) { return STATUS_SUCCESS; });
            IO_STATUS_BLOCK io;
            IofCallDriver(careless, IoBuildDeviceIoControlRequest(kEcho, careless, nullptr, 0,
                                                                  nullptr, 0, FALSE, nullptr, &io));
        },
        "without completing");
}

}  // namespace
