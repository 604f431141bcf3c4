// Leitura das respostas das bibliotecas fiscais e a busca por chave (ver resposta_fiscal.hpp).
#include "core/services/fiscal/resposta_fiscal.hpp"

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"

namespace quelta::fiscal {

using nlohmann::ordered_json;

namespace {

bool casa(std::string_view chave, std::initializer_list<std::string_view> nomes) {
  for (std::string_view n : nomes) {
    if (n.size() != chave.size()) continue;
    bool igual = true;
    for (size_t i = 0; i < n.size() && igual; ++i) {
      auto baixa = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      igual = baixa(n[i]) == baixa(chave[i]);
    }
    if (igual) return true;
  }
  return false;
}

}  // namespace

std::string utf8_reparado(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && n > 1 && texto::utf8_valido(s.substr(i, n))) {
      r.append(s, i, n);
      i += n;
    } else if (ok && n == 1) {
      r.push_back(s[i++]);
    } else {
      r += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return r;
}

ordered_json ler_resposta(std::string_view texto) {
  // A biblioteca pode responder em outra codificação: o que não é UTF-8 vira U+FFFD, em vez de
  // derrubar a chamada quando o resultado vai para a página.
  std::string t = texto::aparar(utf8_reparado(texto));
  if (t.empty()) return nullptr;
  ordered_json r = ordered_json::parse(t, nullptr, false);
  if (r.is_discarded()) return ordered_json{{"texto", t}};
  return r;
}

const ordered_json* buscar_chave(const ordered_json& r, std::initializer_list<std::string_view> nomes) {
  if (r.is_object()) {
    for (auto it = r.begin(); it != r.end(); ++it) {
      if (casa(it.key(), nomes)) {
        // Nulo conta como não achado: a busca segue na próxima entrada deste mapa.
        if (!it->is_null()) return &*it;
        continue;
      }
      if (const ordered_json* achado = buscar_chave(*it, nomes)) return achado;
    }
  } else if (r.is_array()) {
    for (const auto& e : r)
      if (const ordered_json* achado = buscar_chave(e, nomes)) return achado;
  }
  return nullptr;
}

std::string texto_de(const ordered_json& r, std::initializer_list<std::string_view> nomes) {
  const ordered_json* v = buscar_chave(r, nomes);
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  return v->dump();
}

nlohmann::json bruto(const ordered_json& r) { return nlohmann::json::parse(r.dump()); }

}  // namespace quelta::fiscal
