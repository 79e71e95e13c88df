-- Trevalo job tables for SQL Server (T-SQL). Texts compared with 'True'/'False' are varchar,
-- Booleans bit, reals float, integers int.
CREATE TABLE Control (
    LoadId varchar(50) NOT NULL PRIMARY KEY,
    BeginOptimization varchar(5),
    Locked varchar(5),
    OptimizationComplete varchar(5),
    JobId varchar(32),
    Progress int
);

CREATE TABLE Loads (
    LoadId varchar(50) NOT NULL,
    Stage int NOT NULL,
    Notes varchar(255),
    Date float,
    SequenceIsContainerType bit,
    LoadProportionally bit,
    NumStagingPositions int,
    ContainerSelectionRule int,
    UseSequenceOverContainers bit,
    SequenceMaxLookAhead int
);
CREATE INDEX IX_Loads ON Loads (LoadId, Stage);

CREATE TABLE Settings (
    settingsid varchar(50) NOT NULL PRIMARY KEY,
    loadingmargin float,
    maxruntime int,
    maxnonimproveiters int,
    minsupportrequired float,
    maxsupportheightdiff float,
    targetnumdiffboxes int,
    minutildiffboxtarget int,
    sequencemixok bit,
    estimatepercentage int,
    seqseparatorthickness float,
    neversplitboxes bit,
    overallmaxstack float,
    straightstackonly bit,
    checkfeasibilityonly bit,
    keepitemsinonecontainer bit,
    nocrossstacking bit,
    loadproducttogether bit,
    loadproductsconsecutively bit,
    stacksamecodeonly bit,
    stacksamesequenceonly bit,
    singleunitblocks bit,
    absmaxunitoverhang float,
    horizontalapproachdist float,
    verticalapproachdist float
);

CREATE TABLE Containers (
    containerid varchar(50) NOT NULL PRIMARY KEY,
    type varchar(50),
    depth float,
    width float,
    height float,
    maxweight float,
    settingsid varchar(50),
    tareweight float,
    bottomtotoploading bit,
    partialloadonfloor bit,
    outsidelength float,
    outsidewidth float,
    outsideheight float,
    outsideextraheight float,
    loadinlayers bit,
    spreadblocks bit,
    mixedlayers bit,
    minutilforlayers int,
    fliplayers bit,
    maxlengthoverhang float,
    maxwidthoverhang float,
    useonlyifrequired bit,
    maxspreadgap float,
    maxtotalcost float,
    doorlength float,
    doorwidth float,
    doorheight float,
    volumecapperc float,
    volumecapperciffinal float,
    topspace float,
    minfillpercentage float,
    hardminfillpercentage float,
    defaultnum int,
    pckmatchingCode varchar(50),
    treatblankasmatchingcode bit,
    shippingcost float,
    flexibledims bit,
    minlength float,
    minwidth float,
    minheight float,
    maxlength float,
    maxwidth float,
    maxheight float
);

CREATE TABLE Zones (
    containerid varchar(50) NOT NULL,
    sequence int NOT NULL,
    description varchar(255),
    loadstart float,
    depthcrd float,
    widthcrd float,
    heightcrd float,
    depth float,
    width float,
    height float,
    weightlimit float,
    pckMatchingCode varchar(50),
    maxnumproducts int,
    minnumunits int,
    maxnumunits int,
    flexible bit,
    maxstacknum int
);
CREATE INDEX IX_Zones ON Zones (containerid, sequence);

CREATE TABLE Products (
    productid varchar(50) NOT NULL PRIMARY KEY,
    length float,
    width float,
    height float,
    weight float,
    turnable bit,
    flatok bit,
    sideupok bit,
    endupok bit,
    bottomonly bit,
    toponly bit,
    maxinlayer int,
    color int,
    nofitems int,
    attribute1 varchar(255),
    attribute2 varchar(255),
    attribute3 varchar(255),
    attribute4 varchar(255),
    attribute5 varchar(255),
    type varchar(50),
    stackcode varchar(50),
    backdepth float,
    seatheight float,
    cost float,
    loadableinownbox bit,
    loadseparately bit,
    stackheight float,
    useorientations bit,
    description varchar(255),
    picklocation varchar(50),
    netweight float,
    maxsupportedweight float,
    productType varchar(50),
    cntnrMatchingCode varchar(50),
    stackindex int,
    bundlequantity int,
    displaystring varchar(255),
    passthroughonly bit,
    lengthextrapadding float,
    widthextrapadding float,
    heightextrapadding float,
    padding bit,
    useconfigs bit,
    configunitisperc bit,
    combinecode varchar(50),
    upsidedown bit,
    onright bit,
    onfront bit,
    numlayers int,
    compressionlength float,
    compressionwidth float,
    compressionheight float,
    specialmarking bit,
    defaultgroup int,
    squish bit,
    heavy bit,
    Last_Updt_Tstamp datetime NOT NULL DEFAULT GETDATE()
);

CREATE TABLE Orientations (
    productid varchar(50) NOT NULL,
    OrientationNum int NOT NULL,
    Length float,
    Width float,
    Height float,
    Allowed bit,
    BottomOnly bit,
    TopOnly bit,
    MaxInLayer int,
    maxSupportedWeight int,
    stackIndex int
);
CREATE INDEX IX_Orientations ON Orientations (productid, OrientationNum);

CREATE TABLE Configs (
    productid varchar(50) NOT NULL,
    configIndex int NOT NULL,
    name varchar(50),
    numUnits int,
    priority int,
    length float,
    width float,
    height float,
    weight float,
    turnable bit,
    flatOk bit,
    onSideOk bit,
    onEndOk bit,
    bottomOnly bit,
    topOnly bit,
    notOnFloor bit,
    cntnrMatchingCode varchar(50),
    maxSupportedWeight float,
    stackCode varchar(50),
    stackQty int,
    splitAfterLoading bit
);
CREATE INDEX IX_Configs ON Configs (productid, configIndex);

CREATE TABLE ContainersToLoad (
    LoadId varchar(50) NOT NULL,
    ContainerId varchar(50) NOT NULL,
    AutoId int,
    ContainerNum int,
    Stage int,
    Sequence int
);
CREATE INDEX IX_ContainersToLoad ON ContainersToLoad (LoadId);

CREATE TABLE ProductsToLoad (
    LoadId varchar(50) NOT NULL,
    autoid int,
    stage int,
    productid varchar(50) NOT NULL,
    quantity int,
    batch int,
    PONumber varchar(50),
    descr varchar(255),
    groupindex int,
    totweight float,
    totvolume float,
    overrideheight float,
    overrideweight float,
    maxquantity int,
    totitems int,
    originalqty int,
    ptlrgb int,
    maxstack int,
    cntnrmatchingcode varchar(50)
);
CREATE INDEX IX_ProductsToLoad ON ProductsToLoad (LoadId);

CREATE TABLE FixedBoxes (
    LoadId varchar(50) NOT NULL,
    productid varchar(50),
    containerseqno int,
    auto int,
    orientation int,
    rotation int,
    lcoord float,
    wcoord float,
    hcoord float,
    length float,
    width float,
    height float
);
CREATE INDEX IX_FixedBoxes ON FixedBoxes (LoadId);

CREATE TABLE LoadedContainers (
    LoadId varchar(50) NOT NULL,
    seqno int,
    containerid varchar(50),
    volumeutilization float,
    weightutilization float,
    loadedvolume float,
    loadedweight float,
    loadedvalue float,
    numproducts int,
    numblocks int,
    numfixed int,
    lengthgravitycentreperc float,
    widthgravitycentreperc float,
    heightgravitycentreperc float,
    maxlength float,
    maxwidth float,
    maxheight float,
    axle1weightperc float,
    axle2weightperc float,
    frequency int,
    totalcontainerweight float,
    locked bit
);
CREATE INDEX IX_LoadedContainers ON LoadedContainers (LoadId);

CREATE TABLE Blocks (
    autoid int,
    block int,
    productid varchar(50),
    loadid varchar(50) NOT NULL,
    approachdepthcoord float,
    approachwidthcoord float,
    approachheightcoord float,
    configindex int,
    containerseqnr int,
    orientationindex int,
    rotation int,
    depthcoord float,
    widthcoord float,
    heightcoord float,
    length float,
    width float,
    height float,
    weight float,
    numdeep int,
    numwide int,
    numhigh int,
    quantity int,
    lengthspread int,
    widthspread int
);
CREATE INDEX IX_Blocks ON Blocks (loadid);

CREATE TABLE Unloaded (
    LoadId varchar(50) NOT NULL,
    productid varchar(50),
    quantity int
);
CREATE INDEX IX_Unloaded ON Unloaded (LoadId);
