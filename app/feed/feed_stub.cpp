// Placeholder until the feed readers land.
