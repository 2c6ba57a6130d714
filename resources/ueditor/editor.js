// The compose window's editor page. The program calls the functions below
// by name (they exist as soon as this file has run); the page answers
// through the web-channel object "bridge", in the order it was asked.
// Besides the answers it says only that the user changed the content.
(function () {
  "use strict";

  var bridge = null;
  var queue = [];        // answers made before the channel was ready
  var paperUrl = "";     // the stationery image, or "" for none
  var savedRange = null; // the caret in the content, kept across toolbar clicks
  var changed = false;   // edited since the content last went to the program

  function editor() { return document.getElementById("editor"); }

  function flush() {
    while (bridge && queue.length > 0)
      queue.shift()(bridge);
  }

  // Every answer goes through here, so answers leave in call order.
  function answer(send) {
    queue.push(send);
    flush();
  }

  function signBlock() {
    var sign = document.getElementById("signString");
    if (!sign) {
      sign = document.createElement("div");
      sign.id = "signString";
      editor().appendChild(sign);
    }
    return sign;
  }

  // The content as HTML. Pictures of local files keep their source exactly
  // as it was given, in double quotes (the serialiser would escape "&").
  function contentHtml() {
    var root = editor().cloneNode(true);
    var sources = [];
    var pictures = root.querySelectorAll("img");
    for (var i = 0; i < pictures.length; ++i) {
      var src = pictures[i].getAttribute("src");
      if (src && src.indexOf("file:///") === 0) {
        pictures[i].setAttribute("src", "tavix-local-picture-" + sources.length);
        sources.push(src.replace(/"/g, "%22"));
      }
    }
    var html = root.innerHTML;
    return html.replace(/src="tavix-local-picture-(\d+)"/g, function (all, n) {
      return 'src="' + sources[Number(n)] + '"';
    });
  }

  // The only stationery form the page takes: one image of an HTTPS host,
  // as the program builds it (percent-encoded, no quotes or parentheses).
  var paperForm = /^background-image:url\("(https:\/\/[A-Za-z0-9.-]+(?::[0-9]{1,5})?\/[A-Za-z0-9\-._~%!$&*+,;=:@\/?]*)"\)$/;

  function keepSelection() {
    var s = window.getSelection();
    if (s.rangeCount > 0 && editor().contains(s.getRangeAt(0).commonAncestorContainer))
      savedRange = s.getRangeAt(0);
  }

  function restoreSelection() {
    editor().focus();
    var range = savedRange;
    if (!range) {
      // No caret yet: the start of the content.
      range = document.createRange();
      range.setStart(editor(), 0);
      range.collapse(true);
    }
    var s = window.getSelection();
    s.removeAllRanges();
    s.addRange(range);
  }

  function command(name, value) {
    restoreSelection();
    document.execCommand("styleWithCSS", false, false);
    document.execCommand(name, false, value === undefined ? null : value);
    keepSelection();
  }

  // ---- the functions the program calls

  window.setContent = function (html) {
    editor().innerHTML = html;
    signBlock();
    savedRange = null;
    changed = false;
  };

  // Once per change after the content went to the program: the window
  // knows whether it holds anything unsaved.
  function noteChange() {
    if (changed)
      return;
    changed = true;
    answer(function (b) { b.javascriptCallQtContentChanged(); });
  }

  window.changeSign = function (html) {
    signBlock().innerHTML = html;
  };

  window.getPlainTxt = function () {
    var text = editor().innerText;
    answer(function (b) { b.javascriptCallQtGetTextPlain(text); });
  };

  window.getHtmlTxt = function () {
    changed = false;
    var html = contentHtml();
    if (paperUrl)
      html = "<div style='background-image:url(\"" + paperUrl + "\");background-repeat:repeat;'>" + html + "</div>";
    answer(function (b) { b.javascriptCallQtGetTextHtml(html); });
  };

  window.getContentForDraft = function (saveId) {
    changed = false;
    var html = contentHtml();
    var id = String(saveId);
    answer(function (b) { b.javascriptCallQtGetTextHtmlForDraft(html, id); });
  };

  window.insertHtml = function (html) {
    restoreSelection();
    document.execCommand("insertHTML", false, html);
    keepSelection();
  };

  window.setWrittingPaper = function (style, writeType) {
    var paper = document.getElementById("paper");
    if (style === "") {
      paperUrl = "";
      paper.style.removeProperty("background-image");
      return;
    }
    var m = paperForm.exec(String(style));
    if (!m)
      return;   // not the program's form: ignored
    paperUrl = m[1];
    paper.style.setProperty("background-image", 'url("' + paperUrl + '")');
  };

  // ---- the page itself

  // The toolbar in the program's language (the page's query names it).
  var words = {
    lang_CH: { bold: "粗体", italic: "斜体", underline: "下划线", fontName: "字体", fontSize: "字号",
               foreColor: "颜色", insertUnorderedList: "项目符号", insertOrderedList: "编号",
               justifyLeft: "左对齐", justifyCenter: "居中", justifyRight: "右对齐", link: "链接",
               black: "黑", red: "红", green: "绿", blue: "蓝", orange: "橙", grey: "灰" },
    lang_TC: { bold: "粗體", italic: "斜體", underline: "底線", fontName: "字型", fontSize: "字級",
               foreColor: "顏色", insertUnorderedList: "項目符號", insertOrderedList: "編號",
               justifyLeft: "靠左", justifyCenter: "置中", justifyRight: "靠右", link: "連結",
               black: "黑", red: "紅", green: "綠", blue: "藍", orange: "橙", grey: "灰" }
  };

  function translateToolbar() {
    var m = /[?&]lang=([A-Za-z_]+)/.exec(window.location.search);
    var w = m ? words[m[1]] : null;
    if (!w)
      return;
    var named = document.querySelectorAll("#toolbar [data-word]");
    for (var i = 0; i < named.length; ++i) {
      var word = w[named[i].getAttribute("data-word")];
      if (!word)
        continue;
      if (named[i].tagName === "OPTION" || named[i].id === "link")
        named[i].textContent = word;
      else
        named[i].title = word;
    }
  }

  // A link in the content never leaves the editor.
  document.addEventListener("click", function (e) {
    var t = e.target;
    if (t && t.closest && t.closest("#editor a"))
      e.preventDefault();
  }, true);
  document.addEventListener("auxclick", function (e) {
    var t = e.target;
    if (t && t.closest && t.closest("#editor a"))
      e.preventDefault();
  }, true);
  // Dropped files go to the window, not into the page.
  document.addEventListener("dragover", function (e) { e.preventDefault(); }, true);
  document.addEventListener("drop", function (e) { e.preventDefault(); }, true);
  document.addEventListener("submit", function (e) { e.preventDefault(); }, true);

  document.addEventListener("DOMContentLoaded", function () {
    translateToolbar();
    var ed = editor();
    ed.addEventListener("keyup", keepSelection);
    ed.addEventListener("mouseup", keepSelection);
    ed.addEventListener("input", keepSelection);
    ed.addEventListener("input", noteChange);

    var tools = document.querySelectorAll("#toolbar .tool[data-command]");
    for (var i = 0; i < tools.length; ++i) {
      tools[i].addEventListener("mousedown", function (e) { e.preventDefault(); });
      tools[i].addEventListener("click", function (e) {
        command(e.currentTarget.getAttribute("data-command"));
      });
    }
    ["fontName", "fontSize", "foreColor"].forEach(function (id) {
      var box = document.getElementById(id);
      box.addEventListener("change", function () {
        if (box.value !== "")
          command(id, box.value);
        box.selectedIndex = 0;
      });
    });
    document.getElementById("link").addEventListener("mousedown", function (e) { e.preventDefault(); });
    document.getElementById("link").addEventListener("click", function () {
      keepSelection();
      answer(function (b) { b.javascriptCallQtShowHyperlinkForm(); });
    });
  });

  if (typeof qt !== "undefined" && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.bridge || null;
      flush();
    });
  }
})();
