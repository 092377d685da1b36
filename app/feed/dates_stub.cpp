// Placeholder until the date reader lands.
