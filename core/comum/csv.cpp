// O laço segue as regras do leitor de CSV das planilhas: uma aspa só abre campo citado no começo
// do campo; no meio de um campo sem aspas ela é texto; depois da aspa que fecha, o que vier até o
// separador continua no mesmo campo.
#include "core/comum/csv.hpp"

#include "core/comum/texto.hpp"

namespace quelta::csv {

std::vector<std::vector<std::string>> ler(std::string_view t, char sep) {
  std::vector<std::vector<std::string>> linhas;
  std::vector<std::string> linha;
  std::string campo;
  bool citado = false, dentro = false, comecou = false;
  auto fechar_campo = [&] {
    linha.push_back(std::move(campo));
    campo.clear();
    comecou = false;
  };
  auto fechar_linha = [&] {
    // Linha totalmente vazia (nenhum caractere) não é registro.
    if (!(linha.empty() && !comecou && campo.empty())) {
      fechar_campo();
      linhas.push_back(std::move(linha));
    }
    linha.clear();
    campo.clear();
    comecou = false;
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (dentro) {
      if (c == '"') {
        if (i + 1 < t.size() && t[i + 1] == '"') {
          campo += '"';
          ++i;
        } else {
          dentro = false;
        }
      } else {
        campo += c;
      }
      continue;
    }
    if (c == sep) {
      fechar_campo();
      comecou = true;  // o separador já faz da linha um registro
      citado = false;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      fechar_linha();
      citado = false;
    } else if (c == '"' && campo.empty() && !citado) {
      dentro = citado = comecou = true;
    } else {
      campo += c;
      comecou = true;
    }
  }
  if (!linha.empty() || comecou || !campo.empty()) fechar_linha();
  return linhas;
}

std::string decodificar(std::string_view b) {
  if (b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
  if (texto::utf8_valido(b)) return std::string(b);
  std::string s;
  s.reserve(b.size() + b.size() / 8);
  for (unsigned char c : b) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

}  // namespace quelta::csv
