/*
 * A loopback HTTP server that imitates Prebid Server's OpenRTB auction endpoint and a /status
 * endpoint, recording every request made to either. Auctions are answered from a copy-on-write
 * Table holding accounts, stored impressions with their bids, per-impression delays, a replayed
 * answer and a fault mode. Setters swap in a changed copy under the mutex, and handlers answer
 * from a snapshot without holding the lock. start() binds and runs the accept loop on its own
 * thread, with a pool of the given number of workers; stop() wakes any answers being held back and
 * joins that thread.
 */
#include "standins/PrebidServerStandIn.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include <sys/socket.h>

namespace vorlane::standins {

namespace {

using Json = nlohmann::ordered_json;

// Prebid Server cuts targeting keys to this length by default.
constexpr std::size_t kMaxKeyLength = 20;

struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// Rejections go out as plain text with the status the caller gives.
Answer refusal(int status, std::string text) { return {status, std::move(text), "text/plain; charset=utf-8"}; }

// For example, "hb_pb" and "rubicon" give "hb_pb_rubicon" (13 characters, kept), while "hb_bidder"
// and "improvedigital" give 24 characters, cut to "hb_bidder_improvedig".
std::string key(const std::string& base, const std::string& bidder) {
  std::string out = base + "_" + bidder;
  if (out.size() > kMaxKeyLength) out.resize(kMaxKeyLength);
  return out;
}

// The "medium" price granularity: steps of 0.10 up to 20, rounded down.
std::string priceBucket(double price) {
  const double capped = std::clamp(price, 0.0, 20.0);
  // The 1e-9 keeps a product that floating-point error puts just under a whole dime from dropping
  // a step. For example, 1.23 gives 12 dimes and "1.20", 25 is capped to 200 dimes and "20.00",
  // and a negative price gives "0.00".
  const long dimes = static_cast<long>(std::floor(capped * 10 + 1e-9));
  char text[32];
  std::snprintf(text, sizeof text, "%ld.%ld0", dimes / 10, dimes % 10);
  return text;
}

// Member lookup that gives nullptr instead of throwing, both for a non-object and for an absent
// name.
const Json* find(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Walks the names one level at a time; a missing step, or a last value that is not a string, gives
// nullopt.
std::optional<std::string> stringAt(const Json& root, std::initializer_list<const char*> path) {
  const Json* at = &root;
  for (const char* name : path) {
    at = find(*at, name);
    if (!at) return std::nullopt;
  }
  if (!at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

std::string randomBytes(std::size_t count) {
  // The seed is fixed, so every call yields the same bytes.
  std::mt19937 engine(12345);
  std::string out(count, '\0');
  for (auto& c : out) c = static_cast<char>(engine() & 0xFF);
  out[0] = '\xFF';  // never a valid start of JSON
  return out;
}

}  // namespace

struct PrebidServerStandIn::Impl {
  explicit Impl(std::size_t workers) : workers(workers) {}

  // Waits until `until` or stop(); true when stopped.
  bool waitOrStop(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex);
    // The predicate makes a notify that comes before the wait, and any spurious wakeup, harmless.
    return wake.wait_until(lock, until, [&] { return stopping; });
  }

  void record(const httplib::Request& request) {
    // The headers are copied before the lock is taken, so only the push happens under it.
    Request entry{request.method, request.path, {}, request.body};
    for (const auto& [name, value] : request.headers) entry.headers.emplace_back(name, value);
    std::lock_guard lock(mutex);
    recorded.push_back(std::move(entry));
  }

  // What auctions are answered from. Requests read a snapshot and work without the lock,
  // so answers are built side by side; a setter copies the table and swaps it in.
  struct Table {
    std::set<std::string> accounts;
    std::map<std::string, std::vector<StoredBid>> impressions;
    std::map<std::string, std::chrono::milliseconds> delays;
    std::shared_ptr<const Answer> replayed;
    Fault fault = Fault::none;
  };

  std::shared_ptr<const Table> snapshot() const {
    std::lock_guard lock(mutex);
    // Handing out the shared_ptr lets a request keep its table even after a setter replaces it.
    return table;
  }
  template <class Change>
  void change(Change&& apply) {
    std::lock_guard lock(mutex);
    // Each change copies the whole table; readers holding the old one are never disturbed.
    auto next = std::make_shared<Table>(*table);
    apply(*next);
    table = std::move(next);
  }

  // The table's answer, and how long to hold it back.
  static std::pair<Answer, std::chrono::milliseconds> auction(const Table& table, const std::string& body);
  void serveAuction(const httplib::Request& request, httplib::Response& response);

  const std::size_t workers;
  httplib::Server server;
  std::thread thread;
  int port = -1;
  // Set by the socket-options callback during bind, so that start() can listen on the socket
  // again.
  int listeningSocket = -1;
  bool started = false;
  std::atomic<bool> listenEnded{false};

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::shared_ptr<const Table> table = std::make_shared<Table>();
  // The status /status answers with: 204 until setStatusCode() changes it.
  int statusCode = 204;
  std::vector<Request> recorded;
};

std::pair<Answer, std::chrono::milliseconds> PrebidServerStandIn::Impl::auction(const Table& table,
                                                                                const std::string& body) {
  const auto& accounts = table.accounts;
  const auto& impressions = table.impressions;
  const auto& delays = table.delays;
  std::chrono::milliseconds delay{0};
  // Parsing with exceptions off turns malformed JSON into a discarded value, which is_object()
  // then rejects.
  Json request = Json::parse(body, nullptr, false);
  if (!request.is_object()) return {refusal(400, "Invalid request: request body is not a JSON object\n"), delay};

  // The account: the stored request named by the request, else the app's publisher.
  if (auto stored = stringAt(request, {"ext", "prebid", "storedrequest", "id"})) {
    if (!accounts.count(*stored))
      return {refusal(400, "Invalid request: Stored Request with ID=\"" + *stored + "\" not found.\n"), delay};
  } else {
    auto publisher = stringAt(request, {"app", "publisher", "id"});
    if (!publisher || !accounts.count(*publisher))
      return {refusal(400,
                      "Invalid request: Prebid-server has been configured to discard requests without a valid "
                      "Account ID. Please reach out to the prebid server host.\n"),
              delay};
  }

  const Json* imps = find(request, "imp");
  if (!imps || !imps->is_array() || imps->empty())
    return {refusal(400, "Invalid request: request.imp must contain at least one element.\n"), delay};

  struct Winner {
    double price = -1;
    std::size_t seat = 0, bid = 0;
  };
  Json answer = {{"id", request.value("id", "")}};
  Json seatbids = Json::array();
  // A bidder's index in seatbids, so all of its bids across every impression share one seat.
  std::map<std::string, std::size_t> seatOf;
  std::vector<Winner> winners;
  for (std::size_t i = 0; i < imps->size(); ++i) {
    const Json& imp = (*imps)[i];
    auto configurationId = stringAt(imp, {"ext", "prebid", "storedrequest", "id"});
    auto stored = configurationId ? impressions.find(*configurationId) : impressions.end();
    // A missing id and an unknown id get the same refusal; a missing id shows as empty in the
    // message.
    if (stored == impressions.end())
      return {refusal(400, "Invalid request: Stored Imp with ID=\"" + configurationId.value_or("") + "\" not found.\n"),
              delay};
    // The answer is held back by the longest delay among the request's impressions.
    if (auto d = delays.find(*configurationId); d != delays.end()) delay = std::max(delay, d->second);

    // Only banner formats are read, so an imp that offers only video, audio or native is refused
    // here.
    const Json* formats = find(imp, "banner") ? find(*find(imp, "banner"), "format") : nullptr;
    if (!formats || !formats->is_array() || formats->empty())
      return {refusal(400, "Invalid request: request.imp[" + std::to_string(i) +
                               "] must contain at least one of \"banner\", \"video\", \"audio\", or \"native\"\n"),
              delay};
    for (std::size_t j = 0; j < formats->size(); ++j) {
      const Json& format = (*formats)[j];
      // A missing w or h counts as 0 and is refused.
      if (format.value("w", 0) == 0 || format.value("h", 0) == 0)
        return {refusal(400, "Invalid request: Request imp[" + std::to_string(i) + "].banner.format[" +
                                 std::to_string(j) + "] must define non-zero \"h\" and \"w\" properties.\n"),
                delay};
    }

    Winner winner;
    for (const auto& storedBid : stored->second) {
      // A stored width or height of 0 means the size is taken from the imp's first format.
      const int w = storedBid.width ? storedBid.width : (*formats)[0].value("w", 0);
      const int h = storedBid.height ? storedBid.height : (*formats)[0].value("h", 0);
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      Json targeting = {
          {key("hb_bidder", storedBid.bidder), storedBid.bidder},
          {key("hb_pb", storedBid.bidder), priceBucket(storedBid.price)},
          {key("hb_size", storedBid.bidder), size},
      };
      // hb_env is added only when the request carries an app object.
      if (find(request, "app")) targeting[key("hb_env", storedBid.bidder)] = "mobile-app";
      Json bid = {
          {"id", storedBid.bidder + "-" + std::to_string(i)},
          {"impid", imp.value("id", "")},
          {"price", storedBid.price},
          {"adm", "<div>" + storedBid.bidder + " stand-in creative</div>"},
          {"crid", storedBid.bidder + "-creative"},
          {"w", w},
          {"h", h},
          {"ext", {{"prebid", {{"type", "banner"}, {"targeting", std::move(targeting)}}}}},
      };
      // A seat is appended only on a bidder's first bid; its index is the seat count at that
      // moment.
      auto [seat, added] = seatOf.try_emplace(storedBid.bidder, seatbids.size());
      if (added) seatbids.push_back({{"bid", Json::array()}, {"seat", storedBid.bidder}});
      seatbids[seat->second]["bid"].push_back(std::move(bid));
      // The comparison is strictly greater, so on a tie the earlier stored bid wins. The default
      // banner impression, with appnexus at 0.50 and rubicon at 1.23, gives rubicon.
      if (storedBid.price > winner.price) winner = {storedBid.price, seat->second, seatbids[seat->second]["bid"].size() - 1};
    }
    // An imp with no stored bids keeps price -1 and has no winner.
    if (winner.price >= 0) winners.push_back(winner);
  }
  // Each imp's winning bid also gets the keys without a bidder suffix, for example hb_pb "1.20"
  // for rubicon's 1.23.
  for (const auto& winner : winners) {
    Json& bid = seatbids[winner.seat]["bid"][winner.bid];
    Json& targeting = bid["ext"]["prebid"]["targeting"];
    const std::string bidder = seatbids[winner.seat]["seat"];
    targeting["hb_bidder"] = bidder;
    targeting["hb_pb"] = priceBucket(bid["price"].get<double>());
    targeting["hb_size"] = std::to_string(bid["w"].get<int>()) + "x" + std::to_string(bid["h"].get<int>());
    if (find(request, "app")) targeting["hb_env"] = "mobile-app";
  }
  // With no bids at all, the answer has neither seatbid nor cur.
  if (!seatbids.empty()) {
    answer["seatbid"] = std::move(seatbids);
    answer["cur"] = "USD";
  }
  Json times = Json::object();
  // Bidders appear in seatOf's name order, each with a time of 0.
  for (const auto& [bidder, seat] : seatOf) times[bidder] = 0;
  answer["ext"] = {{"responsetimemillis", std::move(times)}, {"tmaxrequest", request.value("tmax", 0)}};
  return {Answer{200, answer.dump(), "application/json"}, delay};
}

void PrebidServerStandIn::Impl::serveAuction(const httplib::Request& request, httplib::Response& response) {
  // The request is recorded first, so faulted and replayed requests also show up in requests().
  record(request);
  const auto current = snapshot();
  const Fault currentFault = current->fault;
  auto send = [&](const Answer& answer) {
    response.status = answer.status;
    if (answer.body.empty()) return response.set_content(answer.body, answer.contentType.c_str());
    // Prebid Server answers uncompressed unless set up to gzip. httplib would compress
    // every JSON or text answer for a client that accepts br, with brotli at its slowest
    // setting (over a millisecond an answer); a body of known length given through a
    // provider goes out as it is.
    auto body = std::make_shared<std::string>(answer.body);
    response.set_content_provider(body->size(), answer.contentType.c_str(),
                                  [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                    return true;
                                  });
  };
  // A replayed answer overrides both the fault mode and the table.
  if (current->replayed) return send(*current->replayed);

  switch (currentFault) {
    case Fault::none:
    // These faults need a real auction answer and are applied to it further down.
    case Fault::hugeBody:
    case Fault::truncatedBody:
      break;
    case Fault::garbage:
      return send({200, randomBytes(64 * 1024), "application/json"});
    case Fault::deeplyNested:
      return send({200, std::string(1024 * 1024, '['), "application/json"});
    case Fault::emptyBody:
      return send({200, "", "application/json"});
    case Fault::htmlErrorPage:
      return send({502, "<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1></body></html>",
                   "text/html"});
    case Fault::noAnswer:
      // Holds its worker until stop(), then answers 503 with an empty body.
      waitOrStop(std::chrono::steady_clock::time_point::max());
      return send({503, "", "text/plain"});
  }

  auto [answer, delay] = auction(*current, request.body);
  // A stop() during the delay cuts it short, and the answer becomes 503 instead.
  if (delay.count() > 0 && waitOrStop(std::chrono::steady_clock::now() + delay)) return send({503, "", "text/plain"});
  // Refusals go out unchanged even under hugeBody or truncatedBody.
  if (answer.status != 200 || currentFault == Fault::none) return send(answer);

  if (currentFault == Fault::hugeBody) {
    // The body is reparsed from the dump just made; every bid's adm is padded with 2 MiB of
    // spaces.
    Json body = Json::parse(answer.body);
    const std::string padding(2 * 1024 * 1024, ' ');
    for (auto& seat : body["seatbid"])
      for (auto& bid : seat["bid"]) bid["adm"] = "<div>" + padding + "</div>";
    return send({200, body.dump(), "application/json"});
  }
  // truncatedBody: announce the whole length, send half of it, then give up.
  auto full = std::make_shared<std::string>(std::move(answer.body));
  // For example, a 1000-byte answer announces 1000 bytes, writes 500, and then the provider
  // returns false.
  const std::size_t half = full->size() / 2;
  response.status = 200;
  response.set_content_provider(full->size(), "application/json",
                                [full, half](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  if (offset >= half) return false;
                                  sink.write(full->data() + offset, std::min(length, half - offset));
                                  return true;
                                });
}

// Every new server knows kAccountId, a banner impression with two bids, and an impression with no
// bids.
PrebidServerStandIn::PrebidServerStandIn(std::size_t workers) : impl_(std::make_shared<Impl>(workers)) {
  impl_->change([](Impl::Table& table) {
    table.accounts.insert(kAccountId);
    table.impressions[kBannerImpression] = {{"appnexus", 0.50, 0, 0}, {"rubicon", 1.23, 0, 0}};
    table.impressions[kNoBidImpression] = {};
  });

  Impl* impl = impl_.get();  // the server, and so every handler, dies with impl_
  // Each server gets its own thread pool with `workers` threads.
  impl->server.new_task_queue = [impl] { return new httplib::ThreadPool(impl->workers); };
  // An idle keep-alive connection holds its worker, and stop() waits for it.
  impl->server.set_keep_alive_timeout(1);
  // httplib closes a connection after 5 requests by default; a real server keeps it.
  impl->server.set_keep_alive_max_count(1000);
  // Headers and body go out as separate writes; without this, Nagle's algorithm holds the
  // body back for the client's delayed acknowledgement.
  impl->server.set_tcp_nodelay(true);
  // Runs on the socket that bind creates; SO_REUSEADDR lets the port be bound again soon after an
  // earlier server has closed it.
  impl->server.set_socket_options([impl](int socket) {
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    impl->listeningSocket = socket;
  });
  impl->server.Get("/status", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->record(request);
    std::lock_guard lock(impl->mutex);
    // Headers only, no body, with the status set last by setStatusCode().
    response.status = impl->statusCode;
  });
  impl->server.Post("/openrtb2/auction", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->serveAuction(request, response);
  });
}

PrebidServerStandIn::~PrebidServerStandIn() { stop(); }

bool PrebidServerStandIn::start() {
  // A later start() does not bind again; it only reports whether the first one got a port.
  if (impl_->started) return impl_->port > 0;
  impl_->started = true;
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) return false;
  // httplib listens with a backlog of 5: a burst of connections beyond it waits a whole
  // SYN retry (a second). Listening again widens it.
  if (impl_->listeningSocket >= 0) ::listen(impl_->listeningSocket, SOMAXCONN);
  // The thread captures the raw Impl pointer; stop(), run from the destructor, joins it before
  // impl_ goes.
  impl_->thread = std::thread([impl = impl_.get()] {
    impl->server.listen_after_bind();
    impl->listenEnded = true;
  });
  return true;
}

void PrebidServerStandIn::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the lock, so a handler between its predicate check and its wait cannot miss the
    // notify.
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  // With no thread to join (never started, bind failed, or already stopped), stopping only wakes
  // held answers.
  if (!impl_->thread.joinable()) return;
  // A stop() before the accept loop runs would be lost, and join() would wait for ever.
  while (!impl_->server.is_running() && !impl_->listenEnded) std::this_thread::yield();
  impl_->server.stop();
  impl_->thread.join();
}

int PrebidServerStandIn::port() const { return impl_->port; }
std::string PrebidServerStandIn::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
std::string PrebidServerStandIn::auctionUrl() const { return origin() + "/openrtb2/auction"; }

void PrebidServerStandIn::addAccount(const std::string& accountId) {
  // Every setter goes through change(), so requests already being answered keep the table they
  // started with.
  impl_->change([&](Impl::Table& table) { table.accounts.insert(accountId); });
}

void PrebidServerStandIn::setStoredImpression(const std::string& configurationId, std::vector<StoredBid> bids) {
  impl_->change([&](Impl::Table& table) { table.impressions[configurationId] = std::move(bids); });
}

void PrebidServerStandIn::setDelay(const std::string& configurationId, std::chrono::milliseconds delay) {
  impl_->change([&](Impl::Table& table) { table.delays[configurationId] = delay; });
}

void PrebidServerStandIn::setStatusCode(int statusCode) {
  // The status code lives outside the table and is guarded by the mutex directly.
  std::lock_guard lock(impl_->mutex);
  impl_->statusCode = statusCode;
}

void PrebidServerStandIn::replay(int statusCode, std::string body, std::string contentType) {
  auto answer = std::make_shared<const Answer>(Answer{statusCode, std::move(body), std::move(contentType)});
  // The replayed answer stays in force until answerFromTable() or another replay.
  impl_->change([&](Impl::Table& table) { table.replayed = std::move(answer); });
}

bool PrebidServerStandIn::replayFile(const std::string& path, int statusCode, std::string contentType) {
  // Binary mode keeps the file's bytes exact; a path that cannot be opened returns false and
  // changes nothing.
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  replay(statusCode, bytes.str(), std::move(contentType));
  return true;
}

void PrebidServerStandIn::setFault(Fault fault) {
  impl_->change([&](Impl::Table& table) { table.fault = fault; });
}

// Clears the fault and the replay but keeps accounts, impressions and delays.
void PrebidServerStandIn::answerFromTable() {
  impl_->change([](Impl::Table& table) {
    table.fault = Fault::none;
    table.replayed.reset();
  });
}

std::vector<PrebidServerStandIn::Request> PrebidServerStandIn::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

std::vector<PrebidServerStandIn::Request> PrebidServerStandIn::requestsTo(const std::string& path) const {
  std::vector<Request> out;
  // Filters a copy, so the lock is not held while it runs; paths must match exactly.
  for (auto& request : requests())
    if (request.path == path) out.push_back(std::move(request));
  return out;
}

void PrebidServerStandIn::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded.clear();
}

}  // namespace vorlane::standins
