// The page commands of the host: each runner gathers its command's arguments, runs its body and
// answers the invocation exactly once. The inline ones run on the calling thread (`http_request`
// hands its exchange on to the async runtime from there), the others are tasks for the runtime.
// The table that names them lives with the start-up wiring.
#pragma once

#include <optional>
#include <string>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "host/commands/command_args.hpp"
#include "host/commands/command_context.hpp"

namespace host {

// Answers a body that returns nothing or an error text.
void answer_outcome(framework::Invocation& invocation,
                    const std::expected<void, std::string>& outcome);
// Rejects the invocation with the first argument failure, if any; true when it did.
bool rejected_for_arguments(framework::Invocation& invocation, const CommandArgs& args);

void run_host_info(const CommandContext& context, const framework::App& app,
                   framework::Invocation& invocation);
void run_toolbar_emit(const CommandContext& context, const framework::App& app,
                      framework::Invocation& invocation);
void run_http_stream_abort(const CommandContext& context, const framework::App& app,
                           framework::Invocation& invocation);
void run_http_request(const CommandContext& context, const framework::App& app,
                      framework::Invocation& invocation);

async::Task<void> run_cred_set(CommandContext context, framework::App app,
                               framework::Invocation invocation);
async::Task<void> run_cred_clear(CommandContext context, framework::App app,
                                 framework::Invocation invocation);
async::Task<void> run_http_stream(CommandContext context, framework::App app,
                                  framework::Invocation invocation);
async::Task<void> run_local_chat_recent(CommandContext context, framework::App app,
                                        framework::Invocation invocation);

} // namespace host
