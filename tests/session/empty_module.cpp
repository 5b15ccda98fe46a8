// An empty module: only its name matters to the test that loads it.
