-- What this content says about itself. The update package to 1.0.2 replaces this script, so
-- the line Game prints shows which content is running.
return {version = "1.0.1", origin = "packaged with the application"}
