// Funções de texto sobre UTF-8. A decodificação é própria e estrita (recusa sequências longas
// demais, substitutos UTF-16 e valores acima de U+10FFFF); um byte que não forma caractere é
// tratado como uma unidade e copiado sem mudança pelas transformações, para nunca perder dados
// de quem digitou ou de arquivos de fora.
#include "core/comum/texto.hpp"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace quelta::texto {

namespace {

// Decodifica o caractere em s[i]; devolve o número de bytes (>= 1) e põe em cp o ponto de código,
// ou -1 quando s[i] não começa uma sequência válida (nesse caso o comprimento é 1).
size_t decodificar(std::string_view s, size_t i, int32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  cp = -1;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t n;
  int32_t minimo, v;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    v = b0 & 0x1F;
    minimo = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    v = b0 & 0x0F;
    minimo = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    v = b0 & 0x07;
    minimo = 0x10000;
  } else {
    return 1;
  }
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 1;
    v = (v << 6) | (b & 0x3F);
  }
  if (v < minimo || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 1;
  cp = v;
  return n;
}

void codificar(int32_t cp, std::string& saida) {
  utf8proc_uint8_t buf[4];
  const auto n = utf8proc_encode_char(cp, buf);
  saida.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Conjunto White_Space do Unicode.
bool espaco_unicode(int32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Aplica f a cada ponto de código válido; bytes inválidos passam como estão.
template <typename F>
std::string mapear(std::string_view s, F f) {
  std::string saida;
  saida.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    int32_t cp;
    const size_t n = decodificar(s, i, cp);
    if (cp < 0)
      saida.push_back(s[i]);
    else
      f(cp, saida);
    i += n;
  }
  return saida;
}

// Decompõe (NFKD) um trecho sem ASCII e acrescenta o resultado sem as marcas Mn. A ordenação
// canônica das marcas nunca atravessa um caractere ASCII (todos têm classe combinante 0), por
// isso o texto pode ir ao utf8proc em trechos separados pelos ASCII, que passam direto.
void decompor_trecho(std::string_view trecho, std::string& saida) {
  if (trecho.empty()) return;
  const auto opcoes =
      static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT | UTF8PROC_STABLE);
  const auto* dados = reinterpret_cast<const utf8proc_uint8_t*>(trecho.data());
  const auto tamanho = static_cast<utf8proc_ssize_t>(trecho.size());
  utf8proc_int32_t pilha[64];
  std::vector<utf8proc_int32_t> maior;
  utf8proc_int32_t* buf = pilha;
  auto n = utf8proc_decompose(dados, tamanho, buf, 64, opcoes);
  if (n > 64) {
    maior.resize(static_cast<size_t>(n));
    buf = maior.data();
    n = utf8proc_decompose(dados, tamanho, buf, n, opcoes);
  }
  if (n < 0) {
    // Não deve ocorrer com um trecho já validado; mantém o original a perder dados.
    saida.append(trecho);
    return;
  }
  for (utf8proc_ssize_t i = 0; i < n; ++i)
    if (utf8proc_category(buf[i]) != UTF8PROC_CATEGORY_MN) codificar(buf[i], saida);
}

}  // namespace

std::string aparar(std::string_view s) {
  size_t inicio = 0;
  while (inicio < s.size()) {
    int32_t cp;
    const size_t n = decodificar(s, inicio, cp);
    if (cp < 0 || !espaco_unicode(cp)) break;
    inicio += n;
  }
  size_t fim = s.size();
  while (fim > inicio) {
    // Volta ao início do último caractere (no máximo 3 bytes de continuação).
    size_t k = fim - 1;
    while (k > inicio && fim - k < 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    int32_t cp;
    const size_t n = decodificar(s, k, cp);
    if (cp < 0 || k + n != fim || !espaco_unicode(cp)) break;
    fim = k;
  }
  return std::string(s.substr(inicio, fim - inicio));
}

std::string dobrar(std::string_view s) {
  return mapear(s, [](int32_t cp, std::string& saida) {
    if (cp < 0x80) {  // a dobra de ASCII é a minúscula; a busca de texto chama isto por linha
      saida.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
      return;
    }
    utf8proc_int32_t buf[8];
    int classe = 0;
    const auto n = utf8proc_decompose_char(cp, buf, 8, UTF8PROC_CASEFOLD, &classe);
    if (n < 0 || n > 8) {
      codificar(cp, saida);
      return;
    }
    for (utf8proc_ssize_t k = 0; k < n; ++k) codificar(buf[k], saida);
  });
}

std::string chave_busca(std::string_view s) {
  return mapear(s, [](int32_t cp, std::string& saida) {
    if (cp < 0x80) {  // caminho rápido: a lista ordena e filtra por esta chave em cada linha
      saida.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
      return;
    }
    // Decomposição de compatibilidade sem as marcas, já dobrada: "Â" -> "a", "Ç" -> "c".
    utf8proc_int32_t buf[18];
    int classe = 0;
    const auto opcoes = static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE |
                                                       UTF8PROC_COMPAT | UTF8PROC_STRIPMARK);
    const auto n = utf8proc_decompose_char(cp, buf, 18, opcoes, &classe);
    if (n < 0 || n > 18) {
      codificar(cp, saida);
      return;
    }
    for (utf8proc_ssize_t k = 0; k < n; ++k) codificar(buf[k], saida);
  });
}

std::string maiusculas(std::string_view s) {
  return mapear(s, [](int32_t cp, std::string& saida) { codificar(utf8proc_toupper(cp), saida); });
}

std::string minusculas(std::string_view s) {
  return mapear(s, [](int32_t cp, std::string& saida) { codificar(utf8proc_tolower(cp), saida); });
}

std::string sem_acentos(std::string_view s) {
  std::string saida;
  saida.reserve(s.size());
  size_t inicio_trecho = 0;  // início do trecho não ASCII pendente
  for (size_t i = 0; i < s.size();) {
    int32_t cp;
    const size_t n = decodificar(s, i, cp);
    if (cp < 0x80) {  // ASCII ou byte inválido: fecha o trecho pendente e passa como está
      decompor_trecho(s.substr(inicio_trecho, i - inicio_trecho), saida);
      saida.push_back(s[i]);
      inicio_trecho = i + 1;
    }
    i += n;
  }
  decompor_trecho(s.substr(inicio_trecho), saida);
  return saida;
}

size_t comprimento(std::string_view s) {
  size_t total = 0;
  for (size_t i = 0; i < s.size(); ++total) {
    int32_t cp;
    i += decodificar(s, i, cp);
  }
  return total;
}

std::string cortar(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t contados = 0; i < s.size() && contados < n; ++contados) {
    int32_t cp;
    i += decodificar(s, i, cp);
  }
  return std::string(s.substr(0, i));
}

bool utf8_valido(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    int32_t cp;
    i += decodificar(s, i, cp);
    if (cp < 0) return false;
  }
  return true;
}

void acrescentar_json(std::string& saida, std::string_view s) {
  static constexpr char HEX[] = "0123456789abcdef";
  saida.push_back('"');
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      int32_t cp;
      const size_t n = decodificar(s, i, cp);
      if (cp < 0) saida.append("\xEF\xBF\xBD");
      else saida.append(s.substr(i, n));
      i += n;
      continue;
    }
    switch (b) {
      case '"': saida.append("\\\""); break;
      case '\\': saida.append("\\\\"); break;
      case '\n': saida.append("\\n"); break;
      case '\r': saida.append("\\r"); break;
      case '\t': saida.append("\\t"); break;
      default:
        if (b < 0x20) {
          saida.append("\\u00");
          saida.push_back(HEX[b >> 4]);
          saida.push_back(HEX[b & 0xF]);
        } else {
          saida.push_back(static_cast<char>(b));
        }
    }
    ++i;
  }
  saida.push_back('"');
}

std::string apenas_digitos(std::string_view s) {
  std::string saida;
  for (char c : s)
    if (c >= '0' && c <= '9') saida.push_back(c);
  return saida;
}

std::optional<int64_t> inteiro_de_digitos(std::string_view s, size_t maximo) {
  if (s.empty() || s.size() > std::min<size_t>(maximo, 18)) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::vector<std::string> partes_preenchidas(std::string_view s, char separador) {
  std::vector<std::string> partes;
  size_t ini = 0;
  while (ini <= s.size()) {
    size_t fim = s.find(separador, ini);
    if (fim == std::string_view::npos) fim = s.size();
    std::string p = aparar(s.substr(ini, fim - ini));
    if (!p.empty()) partes.push_back(std::move(p));
    ini = fim + 1;
  }
  return partes;
}

}  // namespace quelta::texto
