// PDF mínimo das prévias simuladas (DANFE, DANFSe): uma página A4, Helvetica, uma linha por
// item, com a tabela de referências cruzada calculada dos deslocamentos reais, para que leitores
// de PDF (pdftotext, qpdf) o aceitem sem reparo.
#include <cstdio>

#include "tools/acbr_simulado/nucleo.hpp"

namespace acbr_simulado {

namespace {
// UTF-8 para WinAnsi (Latin-1 basta para o português); o que não cabe vira "?".
std::string win_ansi(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '(' || c == ')' || c == '\\') r += '\\';
      r += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3Fu);
      r += cp < 0x100 ? static_cast<char>(cp) : '?';
    } else {
      while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
      r += '?';
    }
  }
  return r;
}
}  // namespace

std::string pdf_simples(const std::vector<std::string>& linhas) {
  std::string conteudo = "BT /F1 11 Tf 40 800 Td 14 TL\n";
  for (const auto& l : linhas) conteudo += "(" + win_ansi(l) + ") Tj T*\n";
  conteudo += "ET\n";
  std::vector<std::string> objetos = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(conteudo.size()) + " >>\nstream\n" + conteudo + "endstream",
  };
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> posicoes;
  for (size_t i = 0; i < objetos.size(); ++i) {
    posicoes.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objetos.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t p : posicoes) {
    char b[24];
    std::snprintf(b, sizeof b, "%010zu 00000 n \n", p);
    pdf += b;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objetos.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace acbr_simulado
