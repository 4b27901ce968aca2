// Serves canned replies of the services on loopback until it is stopped, for trying the
// window against them in a private network namespace (see tests/gui/with-fake-services.sh).
//   qv-fake-services PORT REPLIES.json
// REPLIES.json maps full URLs to a reply body (any JSON value, served as its text) or to
// {"status": N, "body": VALUE}, which may also name a "content_type" (by default
// "application/json"). Every other URL answers 404. The requests asked are listed
// on standard error at the end.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

#include "fake_services.h"

namespace {
volatile std::sig_atomic_t stop = 0;
void on_signal(int) {
    stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qv-fake-services PORT REPLIES.json\n";
        return 2;
    }
    std::ifstream in(argv[2]);
    std::stringstream text;
    text << in.rdbuf();
    const qv::Json replies = qv::Json::parse(text.str(), nullptr, false);
    if (!replies.is_object()) {
        std::cerr << "qv-fake-services: " << argv[2] << " is not a JSON object\n";
        return 2;
    }
    qv::test::FakeServices fake(std::atoi(argv[1]));
    if (fake.port() <= 0) {
        std::cerr << "qv-fake-services: cannot listen on port " << argv[1] << "\n";
        return 1;
    }
    for (const auto& [url, reply] : replies.items()) {
        const bool full = reply.is_object() && reply.contains("status") && reply.contains("body");
        const qv::Json& body = full ? reply.at("body") : reply;
        qv::test::FakeReply r;
        r.status = full ? reply.at("status").get<int>() : 200;
        r.body = body.is_string() ? body.get<std::string>() : body.dump();
        if (full && reply.contains("content_type"))
            r.content_type = reply.at("content_type").get<std::string>();
        fake.reply(url, r);
    }
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::cout << "ready " << fake.port() << std::endl;
    while (!stop) pause();
    // What was asked, for writing the replies of a new scenario.
    for (const auto& r : fake.requests()) std::cerr << r.method << " " << r.url() << "\n";
    return 0;
}
