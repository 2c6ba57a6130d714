// The conversation page: the header of the conversation and one block per
// mail, each body in a sandboxed frame where no script of the mail runs.
// Values of the conversation, filled in by the program as script literals.
var mailSubject = %%%Subject%%%;
var portraitName = %%%Portrait%%%;
var readState = %%%readState%%%;
var lockState = %%%lockState%%%;
var starState = %%%starState%%%;
var userName = %%%userName%%%;
var mailIdList = %%%mailId%%%;
var showLock = %%%showLock%%%;

var bridgeObject = null;

function pageText(name) {
    return document.body.getAttribute("data-" + name) || "";
}

function callBridge(name) {
    var args = Array.prototype.slice.call(arguments, 1);
    if (bridgeObject && typeof bridgeObject[name] === "function")
        bridgeObject[name].apply(bridgeObject, args);
}

function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className)
        e.className = className;
    if (text !== undefined)
        e.textContent = text;
    return e;
}

// The mail under the pointer, told on mousedown: the context-menu event
// reaches the program apart from the channel's messages, so the report
// has to be on its way before the right button is up.
function reportMail(key) {
    callBridge("javascriptCallQtReportTime", key);
}

function operationButton(mail, word, label) {
    var b = element("button", "op op" + word, label);
    b.setAttribute("data-op", word);
    b.addEventListener("click", function () {
        callBridge("javascriptCallQtOperation", userName, mail.key, word);
    });
    return b;
}

function detailRow(label, value) {
    var row = element("div", "detailRow");
    row.appendChild(element("span", "detailKey", label + ": "));
    row.appendChild(element("span", "detailValue", value));
    return row;
}

function attachmentBlock(mail) {
    var list = element("div", "attachments");
    mail.attachments.forEach(function (a) {
        var item = element("div", "attachment", a.name + " (" + a.size + ")");
        item.setAttribute("data-url", a.url);
        item.addEventListener("mousedown", function (ev) {
            if (ev.button === 2)
                callBridge("javascriptCallQtAttachmentContextMenu", a.url);
        });
        item.addEventListener("dblclick", function () {
            callBridge("javascriptCallQtAttachmentDblClick", a.url);
        });
        list.appendChild(item);
    });
    return list;
}

// The body frame: same origin, no scripts. The page reaches into it to
// report the mail under the pointer and to keep links in the frame.
function bodyFrame(mail) {
    var frame = document.createElement("iframe");
    frame.className = "mailBody";
    frame.setAttribute("sandbox", "allow-same-origin");
    frame.setAttribute("scrolling", "no");
    frame.addEventListener("load", function () {
        var doc = frame.contentDocument;
        if (!doc)
            return;
        doc.addEventListener("mousedown", function () { reportMail(mail.key); }, true);
        // Big attachments behind a link: the program downloads them.
        Array.prototype.forEach.call(doc.querySelectorAll("a[href]"), function (a) {
            var href = a.getAttribute("href");
            if (href.indexOf("&att=") < 0 || href.indexOf("brelmond=1") < 0 || a.hasAttribute("data-download"))
                return;
            a.setAttribute("data-download", "1");
            a.addEventListener("click", function (ev) {
                ev.preventDefault();
                callBridge("javascriptCallQtReportLink", a.getAttribute("href"));
            });
        });
        Array.prototype.forEach.call(doc.querySelectorAll("[target]"), function (e) {
            e.removeAttribute("target");
        });
        frame.style.height = (doc.documentElement.scrollHeight + 8) + "px";
    });
    frame.srcdoc = mail.content;
    return frame;
}

function mailBlock(mail) {
    var block = element("div", "mail");
    block.setAttribute("data-key", mail.key);
    block.addEventListener("mousedown", function () { reportMail(mail.key); }, true);

    var head = element("div", "mailHead");
    var portrait = element("img", "portrait");
    // A skin without the picture shows no broken image.
    portrait.addEventListener("error", function () { portrait.style.display = "none"; });
    portrait.src = "qrc:///Skin/" + portraitName;
    head.appendChild(portrait);
    head.appendChild(element("span", "sender", mail.senderNick || mail.from));
    head.appendChild(element("span", "time", mail.dateTimeNumber));
    block.appendChild(head);
    // The recipients by their names, To on the first line; copies each on a
    // line of their own.
    block.appendChild(element("div", "receivers", pageText("send-to") + " " + mail.toNick));
    if (mail.ccNick)
        block.appendChild(element("div", "receivers ccLine", pageText("cc-key") + ": " + mail.ccNick));
    if (mail.bccNick)
        block.appendChild(element("div", "receivers bccLine", pageText("bcc-key") + ": " + mail.bccNick));

    var details = element("div", "details");
    details.style.display = "none";
    details.appendChild(detailRow(pageText("from-key"), mail.from));
    details.appendChild(detailRow(pageText("to-key"), mail.to));
    if (mail.cc)
        details.appendChild(detailRow(pageText("cc-key"), mail.cc));
    if (mail.bcc)
        details.appendChild(detailRow(pageText("bcc-key"), mail.bcc));
    details.appendChild(detailRow(pageText("time-key"), mail.dateTime));
    details.appendChild(detailRow(pageText("size-key"), mail.size));
    var toggle = element("a", "toggle", pageText("show-information"));
    toggle.addEventListener("click", function () {
        var hidden = details.style.display === "none";
        details.style.display = hidden ? "block" : "none";
        toggle.textContent = pageText(hidden ? "hide-information" : "show-information");
    });
    block.appendChild(toggle);
    block.appendChild(details);

    var ops = element("div", "ops");
    ops.appendChild(operationButton(mail, "Reply", pageText("reply")));
    ops.appendChild(operationButton(mail, "ReplyAll", pageText("reply-all")));
    ops.appendChild(operationButton(mail, "Forward", pageText("forward")));
    ops.appendChild(operationButton(mail, "Delete", pageText("delete")));
    block.appendChild(ops);

    block.appendChild(bodyFrame(mail));
    if (mail.attachments.length)
        block.appendChild(attachmentBlock(mail));
    if (mail.canReply)
        block.appendChild(quickReplyBar(mail));
    if (mail.isReplied)
        block.appendChild(element("div", "quickReplied", pageText("quick-reply-sent") + " " + mail.replyMsg));
    return block;
}

// The fixed answers of a received mail; one click sends one of them.
var quickReplyKeys = ["OK", "Thanks", "Praise", "Agree", "Call", "GoodIdea", "Wait"];

function quickReplyBar(mail) {
    var bar = element("div", "quickReply");
    bar.appendChild(element("span", "quickReplyLabel", pageText("quick-reply")));
    quickReplyKeys.forEach(function (key) {
        var b = element("button", "quick", pageText("quick-" + key));
        b.setAttribute("data-key", key);
        b.addEventListener("click", function () {
            // One answer per mail: the bar goes once a key was chosen.
            Array.prototype.forEach.call(bar.querySelectorAll("button"), function (x) { x.disabled = true; });
            callBridge("javascriptCallQtQuickReply", userName, mail.key, key);
        });
        bar.appendChild(b);
    });
    return bar;
}

function renderConversation() {
    document.getElementById("subject").textContent = mailSubject;
    var list = document.getElementById("mails");
    mailDataList.forEach(function (mail) { list.appendChild(mailBlock(mail)); });
    document.getElementById("lock").style.display = showLock ? "" : "none";
    changeReadState(readState ? 0 : 1);
    changeStarState(starState);
    changeLockState(lockState);
}

// Flags from the program. changeReadState(1) means "unread": the read
// flag travels as "cleared" (true when the flag is off) on this road, and
// the mail page's own description of this call is the other way round.
function changeReadState(unread) {
    document.body.classList.toggle("unread", unread === 1);
}

function changeStarState(starred) {
    starState = starred ? 1 : 0;
    document.getElementById("star").classList.toggle("on", starState === 1);
}

function changeLockState(locked) {
    lockState = locked ? 1 : 0;
    document.getElementById("lock").classList.toggle("on", lockState === 1);
}

// A big-attachment download, keyed by its link, with a control to cancel.
function setDownloadProgress(percent, link, text, finished) {
    var id = "download:" + link;
    var row = document.getElementById(id);
    if (!row) {
        row = element("div", "download");
        row.id = id;
        row.appendChild(element("span", "downloadText"));
        var cancel = element("a", "downloadCancel", "\u00d7");
        cancel.addEventListener("click", function () { callBridge("javascriptCallQtCancelDownload", link); });
        row.appendChild(cancel);
        document.getElementById("downloads").appendChild(row);
    }
    row.firstChild.textContent = text + " " + percent + "%";
    row.lastChild.style.display = finished ? "none" : "";
}

function connectPage() {
    document.getElementById("star").addEventListener("click", function () {
        // true: the flag goes off.
        callBridge("javascriptCallQtChangeStarState", userName, mailIdList, starState === 1);
    });
    document.getElementById("lock").addEventListener("click", function () {
        callBridge("javascriptCallQtChangeLockState", userName, mailIdList, lockState === 1);
    });
    document.getElementById("previous").addEventListener("click", function () {
        callBridge("javascriptCallQtShowNextMail", false);
    });
    document.getElementById("next").addEventListener("click", function () {
        callBridge("javascriptCallQtShowNextMail", true);
    });
}

window.addEventListener("load", function () {
    renderConversation();
    connectPage();
    if (typeof qt === "undefined" || typeof QWebChannel === "undefined") {
        document.title = "conversation-ready";
        return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridgeObject = channel.objects.bridge;
        document.title = "conversation-ready";
    });
});
