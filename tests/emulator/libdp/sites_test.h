// What the tests of several sites share.
#pragma once

#include <gmock/gmock.h>

#include "tests/support/host/private_network.h"
#include "tests/support/sites/fake_peer.h"

using testing::HasSubstr;
using testing::StartsWith;

#define EXPECT_BYTES(actual, expected) EXPECT_EQ(toHex(actual), toHex(expected))

// "first first+1 ... last"
inline std::string numbersFrom(int first, int last) {
  std::string text = std::to_string(first);
  while (first < last) text += " " + std::to_string(++first);
  return text;
}

// Code that runs the body for each of these numbers, which it finds in y0. It may use y1 and y2.
inline std::string forNumbers(int first, int last, const std::string& body) {
  return "proc each/1; testNumber x0 " + std::to_string(last + 1) + " more; return\n" +
         "more: allocateL3; move x0 y0\n" + body +
         "\nmove y0 x0; inlinePlus1 x0 x0; deAllocateL3; fastTailCall each; end\n" + "putConstant " +
         std::to_string(first) + " x0; fastCall each\n";
}

inline std::string sendNumbers(const std::string& port, int first, int last) {
  return forNumbers(first, last, "putConstant " + port + " x0; move y0 x1; callBI Port.send x0 x1");
}

// Code that unifies two terms.
inline std::string unify(const std::string& a, const std::string& b) {
  return "putConstant " + a + " x0; putConstant " + b + " x1; unify x0 x1\n";
}

// Code that runs the body, which has no environment of its own, under the named lock.
inline std::string locked(const std::string& lock, const std::string& body) {
  return "putConstant " + lock + " x0; lockThread unlocked x0\n" + body + "\nreturn\nunlocked: skip\n";
}

inline std::string waitFor(const std::string& term) {
  return "putConstant " + term + " x0; callBI Value.wait x0\n";
}

inline std::string conditionsOf(SiteProcess& site, const std::string& entity) {
  return site.call("Fault.getEntityCond", entity);
}

// A reference that is paid with primary credit, without the index that follows most of them.
inline std::string reference(char tag, const Ticket& home, uint32_t index, uint32_t credit = 0x4000) {
  return tag + home.bytes() + number(index) + '\x1d' + number(credit);
}

// A message that is paid with primary credit.
inline std::string message(char kind, const std::string& fields) { return kind + ('\x1d' + fields); }

// gift(Name Term) for a ticket's port. The term may define the index 3.
inline std::string gift(const std::string& name, const std::string& term) {
  return hex("01 1d 00 08 00 02 04 01 04") + "gift" + hex("04 02") + number(name.size()) + name + term;
}

// Makes a site close its least recently used connection, by taking up all its room for a moment.
inline void crowd(SiteProcess& site) {
  std::vector<Socket> crowd;
  while (crowd.size() < 25) crowd.emplace_back(Socket::connectTo(site.ticket().port)).read(12);
}
