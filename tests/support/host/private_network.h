// Tests that need fixed ports, or that listen on every interface, run in a network of their own: it has only
// the loopback interface, every port is free, and the host's name is "localhost".
#pragma once

// Begins such a test. The test program runs this one test again in a new network namespace, and reports its
// outcome. Where the kernel allows no namespaces the test is skipped, unless the variable CI is set.
#define QX_IN_PRIVATE_NETWORK() \
  if (!enterPrivateNetwork()) return

// True in the inner run, which is to go on. False in the outer one, which has its outcome by then.
bool enterPrivateNetwork();
