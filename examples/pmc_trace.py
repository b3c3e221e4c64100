"""PMC debug-message tracing, switched on and off by the PMC trace source's script tasks."""


def enable():
    print("pmc_trace: PMC debug messages enabled")


def disable():
    print("pmc_trace: PMC debug messages disabled")
