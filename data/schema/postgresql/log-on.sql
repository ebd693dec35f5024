-- This session writes the log again.
RESET arenda.log;
