#!/usr/bin/env python3
"""Makes the key-exchange parameter block of the message connection, once.

Writes two files:
  Net/Msg/MsgKeyParams.inc  the 136-byte block built into the program: version 1, generator,
                            a 512-bit safe prime p = 2q + 1 and the server's public value
                            S = g^y mod p, numbers little-endian
  Testing/MsgPeerKey.inc    the server's private value y (64 bytes little-endian), which only the
                            test peer and the local server hold

The prime is chosen with p = 7 (mod 8) so that g = 2 is a quadratic residue and generates the
subgroup of prime order q. Running the script again makes a new group, and every server must then
be given the new private value.
"""
import os
import secrets
import sys

BITS = 512
SMALL_PRIMES = [p for p in range(3, 20000) if all(p % d for d in range(2, int(p ** 0.5) + 1))]


def probably_prime(n, rounds=40):
    if n < 2:
        return False
    for p in SMALL_PRIMES[:50]:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(rounds):
        a = secrets.randbelow(n - 3) + 2
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def safe_prime():
    while True:
        # q has 511 bits with its top bit set, so p = 2q + 1 has exactly 512; q = 3 (mod 4) gives
        # p = 7 (mod 8).
        q = secrets.randbits(BITS - 1) | (1 << (BITS - 2)) | 3
        p = 2 * q + 1
        if any(q % s == 0 or p % s == 0 for s in SMALL_PRIMES):
            continue
        if pow(2, q - 1, q) != 1 or pow(2, p - 1, p) != 1:
            continue
        if probably_prime(q) and probably_prime(p):
            return p, q


def le_bytes(n, size):
    return n.to_bytes(size, "little")


def c_bytes(data, indent="    "):
    lines = []
    for k in range(0, len(data), 12):
        lines.append(indent + ", ".join("0x%02X" % b for b in data[k:k + 12]) + ",")
    return "\n".join(lines)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    p, q = safe_prime()
    g = 2
    assert p % 8 == 7 and pow(g, q, p) == 1
    y = secrets.randbelow(q - 2) + 2
    s = pow(g, y, p)
    block = le_bytes(1, 4) + le_bytes(g, 4) + le_bytes(p, 64) + le_bytes(s, 64)
    assert len(block) == 136
    head = "// Made by Net/Msg/MakeKeyParams.py; do not edit.\n"
    with open(os.path.join(root, "Net/Msg/MsgKeyParams.inc"), "w") as f:
        f.write(head + c_bytes(block) + "\n")
    with open(os.path.join(root, "Testing/MsgPeerKey.inc"), "w") as f:
        f.write(head + c_bytes(le_bytes(y, 64)) + "\n")
    print("p = 0x%X" % p, file=sys.stderr)


if __name__ == "__main__":
    main()
