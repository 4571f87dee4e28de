// The command engine: request submission, the state machine, the command step chain,
// response matching, completion, ageing, and the deferred interrupt handler.
#pragma once

#include "driver/adapter/adapter.h"

// Step results.
constexpr uint32_t STEP_DONE = 0;    // finished for now
constexpr uint32_t STEP_WAIT = 1;    // waiting for the EV_DONE interrupt: the caller stops
constexpr uint32_t STEP_FAILED = 2;  // failed and completed

// SubmitRequest results.
constexpr uint32_t SUBMIT_COMPLETED = 0;
constexpr uint32_t SUBMIT_PENDING = 1;
constexpr uint32_t SUBMIT_REFUSED = 2;

// CardRequest::Status values of the engine.
constexpr uint32_t REQ_STATUS_SUCCESS = 0;
constexpr uint32_t REQ_STATUS_PENDING = 1;
constexpr uint32_t REQ_STATUS_FAILED = 2;
constexpr uint32_t REQ_STATUS_TIMEOUT = 28;

// CardRequest::Flags.
constexpr uint32_t REQ_FLAG_POOL = 0x04;  // returned to the pool at completion, nobody notified
constexpr uint32_t REQ_FLAG_NDIS = 0x08;  // created for an NDIS query or set
constexpr uint32_t REQ_FLAG_QUERY = 0x10;
constexpr uint32_t REQ_FLAG_SET = 0x20;

// CardRequest::StepFlags.
constexpr uint32_t STEP_PARAM_FIRST = 0x01;  // Param goes to REG_DATA before the command
constexpr uint32_t STEP_TX_STATUS = 0x02;    // response in transmit-status form
constexpr uint32_t STEP_RFC1042 = 0x04;
constexpr uint32_t STEP_FINISHED = 0x08;  // waiting for in-order completion
constexpr uint32_t STEP_WRITTEN = 0x10;
constexpr uint32_t STEP_BRIDGE_TUNNEL = 0x20;

// CardRequest::ResponseKind.
constexpr uint16_t RESPONSE_KIND_MANAGEMENT = 0x400;
constexpr uint16_t RESPONSE_NONE = 0x0F00;

// Request codes the request entry point accepts.
constexpr uint32_t REQ_CODE_SET_ATTRIBUTE = 0x95002600;
constexpr uint32_t REQ_CODE_GET_ATTRIBUTE = 0x95002604;
constexpr uint32_t REQ_CODE_RANGE_FIRST = 0x95002608;
constexpr uint32_t REQ_CODE_RANGE_LAST = 0x950026C8;

uint32_t SubmitRequest(Adapter* a, CardRequest* r);

// The state machine.
void RunStateMachine(Adapter* a);
BOOLEAN StartNext(Adapter* a);
BOOLEAN WakeCard(Adapter* a);

// The command step chain of management requests.
uint32_t IssueCommand(Adapter* a, CardRequest* r);
uint32_t AfterAllocate(Adapter* a, CardRequest* r);
uint32_t RetryAllocate(Adapter* a, CardRequest* r);
uint32_t AfterRetry(Adapter* a, CardRequest* r);
uint32_t WriteCommandData(Adapter* a, CardRequest* r);

// Response reading, with EventRecord as CurrentRequest; kind is 0, 0x200, 0x300 or 0x400.
uint32_t ReadResponse(Adapter* a, uint32_t kind);
uint32_t AfterReadResponse(Adapter* a, CardRequest* eventRecord);
uint32_t MatchResponse(Adapter* a, CardRequest* eventRecord);

// The default response handler: drains what the request does not read, then completes.
uint32_t CompleteAfterResponse(Adapter* a, CardRequest* r);
void CompleteRequest(Adapter* a, CardRequest* r);

// Moves the requests of queue whose Ticks run out (all of them when force is set) out of
// it and completes them with status; answers how many were moved.
uint32_t AgeQueue(Adapter* a, QueueLink* queue, uint32_t status, uint32_t* counter, bool force,
                  bool takeLock);
// Completes every outstanding operation once: packets in the send and transmit-status
// queues with packetStatus, everything else with REQ_STATUS_FAILED.
void AbortAllRequests(Adapter* a, uint32_t packetStatus);

void MiniportHandleInterrupt(NDIS_HANDLE MiniportAdapterContext);

// The operation gives up the card: no current request, idle, the normal mask.
void ReleaseCard(Adapter* a);

// The error word that follows an EV_ERROR completion.
uint16_t ReadErrorWord(Adapter* a);
