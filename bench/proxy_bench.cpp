// What the shell's backend proxy costs: the same requests to the same local backend, once
// directly on the shell's HTTP client and once as a page's `http_request` through the dispatcher
// (in-memory framework), and one long answer streamed directly and through the `http_stream`
// pump. Prints requests per second, median latency and stream throughput, with their ratios.
// Each side runs once to warm up, then the sides take turns for many short rounds, leading by
// turns; each figure is the median of its rounds, each ratio the median of the rounds' ratios, so
// that neither the order nor a machine busy with other work favours one side: on a shared virtual
// machine single rounds of a fraction of a second swing by a third either way.
//
//   proxy_bench [requests] [in-flight] [stream MiB]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "async/async.hpp"
#include "backend_peer.hpp"
#include "framework/framework.hpp"
#include "framework/memory/memory_backend.hpp"
#include "host/state.hpp"
#include "long_stream.hpp"
#include "main/commands.hpp"
#include "net/net.hpp"
#include "shell/options.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using framework::Json;

constexpr const char* label = "sidebar-bench";
constexpr int rounds = 120;

struct Settings {
  int requests = 2000;
  int in_flight = 8;
  int stream_mib = 64;
};

struct Figures {
  double per_second = 0;
  double median_ms = 0;
};

double millis(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::ranges::sort(values);
  const auto half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// One request after the other for the latency, then `in_flight` at a time for the rate. `call`
// starts one request and calls its argument once the answer is complete; the argument lives until
// every answer is in, so that a side may keep a reference to it instead of a copy.
Figures measure(const Settings& settings,
                const std::function<void(const std::function<void()>&)>& call) {
  std::vector<double> latencies;
  std::binary_semaphore answered(0);
  const std::function<void()> one_answered = [&answered] { answered.release(); };
  for (int i = 0; i < settings.requests / 4; ++i) {
    const auto started = Clock::now();
    call(one_answered);
    answered.acquire();
    latencies.push_back(millis(Clock::now() - started));
  }
  std::counting_semaphore<> slots(settings.in_flight);
  std::latch finished(settings.requests);
  const std::function<void()> slot_freed = [&slots, &finished] {
    slots.release();
    finished.count_down();
  };
  const auto started = Clock::now();
  for (int i = 0; i < settings.requests; ++i) {
    slots.acquire();
    call(slot_freed);
  }
  finished.wait();
  const auto seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return {settings.requests / seconds, median(std::move(latencies))};
}

async::Task<void> fetch_directly(net::Client client, std::string url, std::function<void()> done) {
  net::Request request;
  request.url = std::move(url);
  request.timeout = std::chrono::seconds(20);
  auto response = co_await client.send(std::move(request));
  if (!response) {
    std::fprintf(stderr, "direct request failed\n");
    std::exit(1);
  }
  (void)co_await response->read_text();
  done();
}

async::Task<std::size_t> stream_directly(net::Client client, std::string url) {
  net::Request request;
  request.url = std::move(url);
  auto response = co_await client.send(std::move(request));
  std::size_t bytes = 0;
  while (response) {
    auto piece = co_await response->next_chunk();
    if (!piece || !*piece)
      break;
    bytes += (*piece)->size();
  }
  co_return bytes;
}

double megabytes_per_second(std::size_t bytes, Clock::duration took) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(took).count();
}

// Each side's figure of every round, paired by round.
template <class Figure> struct Rounds {
  std::vector<Figure> first;
  std::vector<Figure> second;
};

// Runs `first` and `second` once each to warm up, then in turns, each round led by the other one
// (whichever runs first in a round measures a few percent faster).
template <class Figure>
Rounds<Figure> in_turns(const std::function<Figure()>& first,
                        const std::function<Figure()>& second) {
  (void)first();
  (void)second();
  Rounds<Figure> rounds_run;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      rounds_run.first.push_back(first());
      rounds_run.second.push_back(second());
    } else {
      rounds_run.second.push_back(second());
      rounds_run.first.push_back(first());
    }
  }
  return rounds_run;
}

// The median over rounds of `compare(first's figure, second's figure)`: each comparison is of
// two runs next to each other in time, so that a machine whose speed drifts over the whole
// benchmark favours neither side.
template <class Figure, class Compare>
double paired_median(const Rounds<Figure>& rounds_run, Compare compare) {
  std::vector<double> compared;
  for (std::size_t i = 0; i < rounds_run.first.size(); ++i)
    compared.push_back(compare(rounds_run.first[i], rounds_run.second[i]));
  return median(std::move(compared));
}

template <class Figure, class Member>
double median_of(const std::vector<Figure>& all, Member member) {
  std::vector<double> values;
  for (const auto& figure : all)
    values.push_back(member(figure));
  return median(std::move(values));
}

Settings read_settings(int argc, char** argv) {
  Settings settings;
  if (argc > 1)
    settings.requests = std::max(4, std::atoi(argv[1]));
  if (argc > 2)
    settings.in_flight = std::max(1, std::atoi(argv[2]));
  if (argc > 3)
    settings.stream_mib = std::max(1, std::atoi(argv[3]));
  return settings;
}

} // namespace

int main(int argc, char** argv) {
  const auto settings = read_settings(argc, argv);
  backend_peer::BackendPeer backend;
  backend.on("/api/ping", backend_peer::reply(200, R"({"ok":true,"items":[1,2,3]})"));
  backend.on("/ai-api/stream", bench::long_stream(settings.stream_mib));

  // Never destroyed: the shell's tasks may still run while the benchmark ends.
  auto& runtime = *new async::Runtime();
  auto state = std::make_shared<host::HostState>(runtime);
  auto options = std::make_shared<shell::Options>();
  options->backend_origin_arg = backend.origin();
  framework::Builder builder;
  builder.manage(state);
  builder.manage(options);
  builder.invoke_handler(
      startup::command_handler({.runtime = runtime, .host = state, .options = options}));
  auto owned = std::make_unique<framework::memory::MemoryBackend>();
  auto& page = *owned;
  auto app = builder.build(framework::Context{}, std::move(owned));
  framework::WindowSettings window;
  window.label = label;
  if (!app || !app->create_window(std::move(window))) {
    std::fprintf(stderr, "cannot build the application\n");
    return 1;
  }

  // The page counts the channel's bytes and keeps no copy of what it receives.
  page.stop_logging();
  const auto ping_url = backend.origin() + "/api/ping";
  const std::function<Figures()> direct_requests = [&] {
    return measure(settings, [&](const std::function<void()>& done) {
      runtime.spawn(fetch_directly(state->client(), ping_url, done));
    });
  };
  const Json ping{{"method", "GET"}, {"path", "/api/ping"}};
  const std::function<Figures()> proxied_requests = [&] {
    return measure(settings, [&](const std::function<void()>& done) {
      page.invoke(label, "http_request", ping, [&done](framework::memory::PageAnswer answer) {
        if (!answer.ok) {
          std::fprintf(stderr, "http_request failed: %s\n", answer.json.c_str());
          std::exit(1);
        }
        done();
      });
    });
  };
  const auto requests = in_turns(direct_requests, proxied_requests);

  const auto stream_url = backend.origin() + "/ai-api/stream";
  const auto stream_bytes = static_cast<std::size_t>(settings.stream_mib) << 20;
  const std::function<double()> direct_stream = [&] {
    const auto started = Clock::now();
    const auto bytes = runtime.block_on(stream_directly(state->client(), stream_url));
    const auto took = Clock::now() - started;
    if (bytes != stream_bytes) {
      std::fprintf(stderr, "the direct stream gave %zu bytes\n", bytes);
      std::exit(1);
    }
    return megabytes_per_second(bytes, took);
  };
  const std::function<double()> pumped_stream = [&] {
    const auto before = page.channel_bytes(label);
    const auto started = Clock::now();
    auto streamed =
        page.invoke(label, "http_stream",
                    {{"method", "GET"}, {"path", "/ai-api/stream"}, {"onChunk", "__CHANNEL__:1"}});
    if (!streamed.get().ok) {
      std::fprintf(stderr, "http_stream failed\n");
      std::exit(1);
    }
    const auto took = Clock::now() - started;
    const auto bytes = page.channel_bytes(label) - before;
    if (bytes != stream_bytes) {
      std::fprintf(stderr, "the pump gave %zu bytes\n", bytes);
      std::exit(1);
    }
    return megabytes_per_second(bytes, took);
  };
  const auto streams = in_turns(direct_stream, pumped_stream);

  const auto rate = [](const Figures& figures) { return figures.per_second; };
  const auto latency = [](const Figures& figures) { return figures.median_ms; };
  const auto itself = [](double figure) { return figure; };
  std::printf("requests: %d per round (%d in flight for the rate, %d one by one for the "
              "latency), medians of %d rounds\n",
              settings.requests, settings.in_flight, settings.requests / 4, rounds);
  std::printf("%-28s %12s %14s\n", "", "requests/s", "median ms");
  std::printf("%-28s %12.0f %14.3f\n", "direct (shared client)", median_of(requests.first, rate),
              median_of(requests.first, latency));
  std::printf("%-28s %12.0f %14.3f\n", "http_request (dispatcher)",
              median_of(requests.second, rate), median_of(requests.second, latency));
  std::printf("%-28s %12.3f %14.3f\n", "ratio / added (by round)",
              paired_median(requests,
                            [](const Figures& direct, const Figures& proxied) {
                              return proxied.per_second / direct.per_second;
                            }),
              paired_median(requests, [](const Figures& direct, const Figures& proxied) {
                return proxied.median_ms - direct.median_ms;
              }));
  std::printf("stream of %d MiB in %zu KiB chunks, MB/s: direct %.0f, http_stream pump %.0f, "
              "ratio by round %.3f\n",
              settings.stream_mib, bench::stream_chunk_size / 1024,
              median_of(streams.first, itself), median_of(streams.second, itself),
              paired_median(streams, [](double direct, double pumped) { return pumped / direct; }));
  return 0;
}
