/*
 * Hands PDF bytes to command-line tools and returns what they print. Each function writes the
 * bytes to its own temporary file, which lives until the function returns. Standard error is
 * merged into the text, so a tool's complaint shows up in the result; only the qpdf check also
 * reports the exit code. The word reader goes one step further and parses the output into boxes.
 */
#include "tests/apoio/juizes_pdf.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "tests/apoio/processo.hpp"

namespace apoio {

namespace {
// The process id in the folder name keeps parallel test programs apart, and the atomic counter
// keeps files apart inside one process: a0.pdf, then a1.pdf.
std::string novo_caminho(const std::string& extensao) {
  static std::atomic<int> n{0};
  auto dir = std::filesystem::temp_directory_path() / ("quelta_juizes_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / ("a" + std::to_string(n++) + extensao)).string();
}

std::string desescapar_html(std::string s) {
  const std::pair<const char*, const char*> t[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  // "&amp;" has to stay last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand
  // first would turn it into "<".
  for (auto [de, para] : t) {
    size_t p = 0;
    while ((p = s.find(de, p)) != std::string::npos) {
      s.replace(p, std::strlen(de), para);
      // Moving past the replacement stops it from being decoded again: "&amp;amp;" gives "&amp;"
      // and not "&".
      p += std::strlen(para);
    }
  }
  return s;
}
}  // namespace

ArquivoTemporario::ArquivoTemporario(const std::string& conteudo, const std::string& extensao)
    : caminho_(novo_caminho(extensao)) {
  std::ofstream f(caminho_, std::ios::binary);
  f << conteudo;
  if (!f) throw std::runtime_error("não gravou " + caminho_);
}

ArquivoTemporario::~ArquivoTemporario() { std::remove(caminho_.c_str()); }

Juizo qpdf_check(const std::string& pdf) {
  ArquivoTemporario a(pdf, ".pdf");
  Juizo j;
  j.saida = executar("qpdf --check " + aspas_shell(a.caminho()) + " 2>&1", &j.status);
  return j;
}

std::string pdfinfo(const std::string& pdf) {
  ArquivoTemporario a(pdf, ".pdf");
  return executar("pdfinfo " + aspas_shell(a.caminho()) + " 2>&1");
}

std::string pdffonts(const std::string& pdf) {
  ArquivoTemporario a(pdf, ".pdf");
  return executar("pdffonts " + aspas_shell(a.caminho()) + " 2>&1");
}

std::string pdftotext(const std::string& pdf, int pagina, bool layout) {
  ArquivoTemporario a(pdf, ".pdf");
  // Page 2 becomes " -f 2 -l 2"; zero or less leaves the range out, and pdftotext then covers the
  // whole document.
  std::string paginas = pagina > 0 ? " -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) : "";
  return executar("pdftotext -enc UTF-8" + std::string(layout ? " -layout" : "") + paginas + " " +
                  aspas_shell(a.caminho()) + " - 2>&1");
}

std::vector<Palavra> palavras(const std::string& pdf, int pagina) {
  ArquivoTemporario a(pdf, ".pdf");
  std::string html = executar("pdftotext -bbox -enc UTF-8 -f " + std::to_string(pagina) + " -l " +
                              std::to_string(pagina) + " " + aspas_shell(a.caminho()) + " - 2>&1");
  std::vector<Palavra> r;
  // Groups 1 to 4 are the box and group 5 the text, which can stop at the first "<" because a
  // literal one arrives as an entity. Output with no word elements, such as an error message,
  // gives an empty vector.
  std::regex re(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    r.push_back({desescapar_html(m[5]), std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                 std::stod(m[4])});
  }
  return r;
}

std::string zbar_da_pagina(const std::string& pdf, int pagina, int dpi) {
  ArquivoTemporario a(pdf, ".pdf");
  std::string base = a.caminho() + "_img";
  // With -singlefile, pdftoppm adds only ".png" to the base name and no page number, which is why
  // the path is known for zbarimg and for the removal below.
  executar("pdftoppm -gray -png -r " + std::to_string(dpi) + " -f " + std::to_string(pagina) +
           " -l " + std::to_string(pagina) + " -singlefile " + aspas_shell(a.caminho()) + " " +
           aspas_shell(base) + " 2>&1");
  std::string saida = executar("zbarimg --quiet " + aspas_shell(base + ".png") + " 2>&1");
  std::remove((base + ".png").c_str());
  return saida;
}

}  // namespace apoio
