-- Trevalo job tables for PostgreSQL, the same tables and columns as the T-SQL script; names
-- are kept in lower case by the server and found without regard to case.
CREATE TABLE Control (
    LoadId varchar(50) NOT NULL PRIMARY KEY,
    BeginOptimization varchar(5),
    Locked varchar(5),
    OptimizationComplete varchar(5),
    JobId varchar(32),
    Progress integer
);

CREATE TABLE Loads (
    LoadId varchar(50) NOT NULL,
    Stage integer NOT NULL,
    Notes varchar(255),
    Date double precision,
    SequenceIsContainerType boolean,
    LoadProportionally boolean,
    NumStagingPositions integer,
    ContainerSelectionRule integer,
    UseSequenceOverContainers boolean,
    SequenceMaxLookAhead integer
);
CREATE INDEX IX_Loads ON Loads (LoadId, Stage);

CREATE TABLE Settings (
    settingsid varchar(50) NOT NULL PRIMARY KEY,
    loadingmargin double precision,
    maxruntime integer,
    maxnonimproveiters integer,
    minsupportrequired double precision,
    maxsupportheightdiff double precision,
    targetnumdiffboxes integer,
    minutildiffboxtarget integer,
    sequencemixok boolean,
    estimatepercentage integer,
    seqseparatorthickness double precision,
    neversplitboxes boolean,
    overallmaxstack double precision,
    straightstackonly boolean,
    checkfeasibilityonly boolean,
    keepitemsinonecontainer boolean,
    nocrossstacking boolean,
    loadproducttogether boolean,
    loadproductsconsecutively boolean,
    stacksamecodeonly boolean,
    stacksamesequenceonly boolean,
    singleunitblocks boolean,
    absmaxunitoverhang double precision,
    horizontalapproachdist double precision,
    verticalapproachdist double precision
);

CREATE TABLE Containers (
    containerid varchar(50) NOT NULL PRIMARY KEY,
    type varchar(50),
    depth double precision,
    width double precision,
    height double precision,
    maxweight double precision,
    settingsid varchar(50),
    tareweight double precision,
    bottomtotoploading boolean,
    partialloadonfloor boolean,
    outsidelength double precision,
    outsidewidth double precision,
    outsideheight double precision,
    outsideextraheight double precision,
    loadinlayers boolean,
    spreadblocks boolean,
    mixedlayers boolean,
    minutilforlayers integer,
    fliplayers boolean,
    maxlengthoverhang double precision,
    maxwidthoverhang double precision,
    useonlyifrequired boolean,
    maxspreadgap double precision,
    maxtotalcost double precision,
    doorlength double precision,
    doorwidth double precision,
    doorheight double precision,
    volumecapperc double precision,
    volumecapperciffinal double precision,
    topspace double precision,
    minfillpercentage double precision,
    hardminfillpercentage double precision,
    defaultnum integer,
    pckmatchingCode varchar(50),
    treatblankasmatchingcode boolean,
    shippingcost double precision,
    flexibledims boolean,
    minlength double precision,
    minwidth double precision,
    minheight double precision,
    maxlength double precision,
    maxwidth double precision,
    maxheight double precision
);

CREATE TABLE Zones (
    containerid varchar(50) NOT NULL,
    sequence integer NOT NULL,
    description varchar(255),
    loadstart double precision,
    depthcrd double precision,
    widthcrd double precision,
    heightcrd double precision,
    depth double precision,
    width double precision,
    height double precision,
    weightlimit double precision,
    pckMatchingCode varchar(50),
    maxnumproducts integer,
    minnumunits integer,
    maxnumunits integer,
    flexible boolean,
    maxstacknum integer
);
CREATE INDEX IX_Zones ON Zones (containerid, sequence);

CREATE TABLE Products (
    productid varchar(50) NOT NULL PRIMARY KEY,
    length double precision,
    width double precision,
    height double precision,
    weight double precision,
    turnable boolean,
    flatok boolean,
    sideupok boolean,
    endupok boolean,
    bottomonly boolean,
    toponly boolean,
    maxinlayer integer,
    color integer,
    nofitems integer,
    attribute1 varchar(255),
    attribute2 varchar(255),
    attribute3 varchar(255),
    attribute4 varchar(255),
    attribute5 varchar(255),
    type varchar(50),
    stackcode varchar(50),
    backdepth double precision,
    seatheight double precision,
    cost double precision,
    loadableinownbox boolean,
    loadseparately boolean,
    stackheight double precision,
    useorientations boolean,
    description varchar(255),
    picklocation varchar(50),
    netweight double precision,
    maxsupportedweight double precision,
    productType varchar(50),
    cntnrMatchingCode varchar(50),
    stackindex integer,
    bundlequantity integer,
    displaystring varchar(255),
    passthroughonly boolean,
    lengthextrapadding double precision,
    widthextrapadding double precision,
    heightextrapadding double precision,
    padding boolean,
    useconfigs boolean,
    configunitisperc boolean,
    combinecode varchar(50),
    upsidedown boolean,
    onright boolean,
    onfront boolean,
    numlayers integer,
    compressionlength double precision,
    compressionwidth double precision,
    compressionheight double precision,
    specialmarking boolean,
    defaultgroup integer,
    squish boolean,
    heavy boolean,
    Last_Updt_Tstamp timestamp NOT NULL DEFAULT LOCALTIMESTAMP
);

CREATE TABLE Orientations (
    productid varchar(50) NOT NULL,
    OrientationNum integer NOT NULL,
    Length double precision,
    Width double precision,
    Height double precision,
    Allowed boolean,
    BottomOnly boolean,
    TopOnly boolean,
    MaxInLayer integer,
    maxSupportedWeight integer,
    stackIndex integer
);
CREATE INDEX IX_Orientations ON Orientations (productid, OrientationNum);

CREATE TABLE Configs (
    productid varchar(50) NOT NULL,
    configIndex integer NOT NULL,
    name varchar(50),
    numUnits integer,
    priority integer,
    length double precision,
    width double precision,
    height double precision,
    weight double precision,
    turnable boolean,
    flatOk boolean,
    onSideOk boolean,
    onEndOk boolean,
    bottomOnly boolean,
    topOnly boolean,
    notOnFloor boolean,
    cntnrMatchingCode varchar(50),
    maxSupportedWeight double precision,
    stackCode varchar(50),
    stackQty integer,
    splitAfterLoading boolean
);
CREATE INDEX IX_Configs ON Configs (productid, configIndex);

CREATE TABLE ContainersToLoad (
    LoadId varchar(50) NOT NULL,
    ContainerId varchar(50) NOT NULL,
    AutoId integer,
    ContainerNum integer,
    Stage integer,
    Sequence integer
);
CREATE INDEX IX_ContainersToLoad ON ContainersToLoad (LoadId);

CREATE TABLE ProductsToLoad (
    LoadId varchar(50) NOT NULL,
    autoid integer,
    stage integer,
    productid varchar(50) NOT NULL,
    quantity integer,
    batch integer,
    PONumber varchar(50),
    descr varchar(255),
    groupindex integer,
    totweight double precision,
    totvolume double precision,
    overrideheight double precision,
    overrideweight double precision,
    maxquantity integer,
    totitems integer,
    originalqty integer,
    ptlrgb integer,
    maxstack integer,
    cntnrmatchingcode varchar(50)
);
CREATE INDEX IX_ProductsToLoad ON ProductsToLoad (LoadId);

CREATE TABLE FixedBoxes (
    LoadId varchar(50) NOT NULL,
    productid varchar(50),
    containerseqno integer,
    auto integer,
    orientation integer,
    rotation integer,
    lcoord double precision,
    wcoord double precision,
    hcoord double precision,
    length double precision,
    width double precision,
    height double precision
);
CREATE INDEX IX_FixedBoxes ON FixedBoxes (LoadId);

CREATE TABLE LoadedContainers (
    LoadId varchar(50) NOT NULL,
    seqno integer,
    containerid varchar(50),
    volumeutilization double precision,
    weightutilization double precision,
    loadedvolume double precision,
    loadedweight double precision,
    loadedvalue double precision,
    numproducts integer,
    numblocks integer,
    numfixed integer,
    lengthgravitycentreperc double precision,
    widthgravitycentreperc double precision,
    heightgravitycentreperc double precision,
    maxlength double precision,
    maxwidth double precision,
    maxheight double precision,
    axle1weightperc double precision,
    axle2weightperc double precision,
    frequency integer,
    totalcontainerweight double precision,
    locked boolean
);
CREATE INDEX IX_LoadedContainers ON LoadedContainers (LoadId);

CREATE TABLE Blocks (
    autoid integer,
    block integer,
    productid varchar(50),
    loadid varchar(50) NOT NULL,
    approachdepthcoord double precision,
    approachwidthcoord double precision,
    approachheightcoord double precision,
    configindex integer,
    containerseqnr integer,
    orientationindex integer,
    rotation integer,
    depthcoord double precision,
    widthcoord double precision,
    heightcoord double precision,
    length double precision,
    width double precision,
    height double precision,
    weight double precision,
    numdeep integer,
    numwide integer,
    numhigh integer,
    quantity integer,
    lengthspread integer,
    widthspread integer
);
CREATE INDEX IX_Blocks ON Blocks (loadid);

CREATE TABLE Unloaded (
    LoadId varchar(50) NOT NULL,
    productid varchar(50),
    quantity integer
);
CREATE INDEX IX_Unloaded ON Unloaded (LoadId);
