#!/usr/bin/env bash
# Builds and runs a demo setup under Wine. The engine start-up is not in place yet.
echo "demo: the setup engine cannot run a setup yet; see README."
