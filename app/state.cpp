// Converter state shared by the driver, the scan and the loader.
