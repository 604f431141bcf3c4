// Leitura do BR Code: campos id(2) + tamanho(2) + valor, alguns compostos de subcampos, e o CRC
// no fim. Os tamanhos contam caracteres, não bytes: o nome do beneficiário e a cidade podem
// vir acentuados, e um payload com "SÃO PAULO" declara 9 e não 10. O CRC, ao contrário, é
// calculado sobre os bytes UTF-8.
#include "core/boleto/brcode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

#include "core/comum/texto.hpp"

namespace quelta::boleto {

namespace {

constexpr int PROFUNDIDADE_MAXIMA = 3;

// Bytes do caractere UTF-8 que começa em s[i]; um byte que não começa sequência válida conta
// como um caractere (assim um payload com lixo ainda é medido, e o CRC diz se chegou inteiro).
size_t bytes_do_caractere(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t n;
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF)
    n = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF)
    n = 3;
  else if (b0 >= 0xF0 && b0 <= 0xF4)
    n = 4;
  else
    return 1;
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// Avança `caracteres` caracteres a partir de `inicio`; devolve a posição em bytes ou npos quando
// o texto acaba antes.
size_t avancar(std::string_view s, size_t inicio, size_t caracteres) {
  size_t i = inicio;
  for (size_t c = 0; c < caracteres; ++c) {
    if (i >= s.size()) return std::string_view::npos;
    i += bytes_do_caractere(s, i);
  }
  return i;
}

bool composto(std::string_view id) {
  return std::find(brcode::COMPOSTOS.begin(), brcode::COMPOSTOS.end(), id) !=
         brcode::COMPOSTOS.end();
}

bool digito(char c) { return c >= '0' && c <= '9'; }

void guardar(std::vector<CampoBrCode>& campos, CampoBrCode campo) {
  // Um id repetido substitui o anterior, no lugar dele.
  for (auto& c : campos)
    if (c.id == campo.id) {
      c = std::move(campo);
      return;
    }
  campos.push_back(std::move(campo));
}

std::vector<CampoBrCode> ler_campos(std::string_view s, int profundidade) {
  std::vector<CampoBrCode> campos;
  size_t i = 0;
  while (i < s.size()) {
    const size_t fim_id = avancar(s, i, 2);
    const size_t fim_tamanho = fim_id == std::string_view::npos ? fim_id : avancar(s, fim_id, 2);
    if (fim_tamanho == std::string_view::npos)
      throw BrCodeError("Payload truncado: falta o tamanho de um campo.");
    const std::string id(s.substr(i, fim_id - i));
    if (id.size() != 2 || !digito(id[0]) || !digito(id[1]))
      throw BrCodeError("Identificador de campo “" + id + "” inválido: o payload não é um BR Code.");
    const std::string_view tamanho_txt = s.substr(fim_id, fim_tamanho - fim_id);
    if (tamanho_txt.size() != 2 || !digito(tamanho_txt[0]) || !digito(tamanho_txt[1]))
      throw BrCodeError("Tamanho inválido no campo " + id + " — o payload não é um BR Code.");
    const size_t tamanho = static_cast<size_t>((tamanho_txt[0] - '0') * 10 + (tamanho_txt[1] - '0'));
    const size_t fim_valor = avancar(s, fim_tamanho, tamanho);
    if (fim_valor == std::string_view::npos)
      throw BrCodeError("Campo " + id + " declara " + std::to_string(tamanho) +
                        " caracteres e o payload acabou antes.");
    CampoBrCode campo{id, std::string(s.substr(fim_tamanho, fim_valor - fim_tamanho)), false, {}};
    // A profundidade limitada impede que um payload adulterado aninhe sem fim.
    if (composto(id) && profundidade < PROFUNDIDADE_MAXIMA) {
      try {
        campo.subcampos = ler_campos(campo.valor, profundidade + 1);
        campo.composto = true;
      } catch (const BrCodeError&) {
        // Não se lê como campos: fica como texto, e a leitura continua.
      }
    }
    guardar(campos, std::move(campo));
    i = fim_valor;
  }
  return campos;
}

const CampoBrCode* procurar(const std::vector<CampoBrCode>& campos, std::string_view id) {
  for (const auto& c : campos)
    if (c.id == id) return &c;
  return nullptr;
}

std::string valor_de(const CampoBrCode* c) { return c ? c->valor : std::string(); }

bool igual_sem_caixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// O valor do campo 54: dígitos com ponto decimal opcional, como o padrão o escreve. Sinal,
// expoente ou vírgula não são valor de cobrança.
std::optional<Decimal> ler_valor(std::string_view v) {
  const size_t ponto = v.find('.');
  const std::string_view inteira = v.substr(0, ponto);
  const std::string_view fracao = ponto == std::string_view::npos ? "" : v.substr(ponto + 1);
  auto so_digitos = [](std::string_view t) { return std::all_of(t.begin(), t.end(), digito); };
  if (inteira.empty() || !so_digitos(inteira) || !so_digitos(fracao) ||
      (ponto != std::string_view::npos && fracao.empty()))
    return std::nullopt;
  return Decimal::tentar_texto(v);
}

Json campos_json(const std::vector<CampoBrCode>& campos) {
  Json o = Json::object();
  for (const auto& c : campos) o[c.id] = c.composto ? campos_json(c.subcampos) : Json(c.valor);
  return o;
}

}  // namespace

const CampoBrCode* CampoBrCode::subcampo(std::string_view id_procurado) const {
  return procurar(subcampos, id_procurado);
}

const CampoBrCode* BrCode::campo(std::string_view id) const { return procurar(campos, id); }

namespace brcode {

std::string crc16(std::string_view dados) {
  uint16_t crc = 0xFFFF;
  for (unsigned char b : dados) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int k = 0; k < 8; ++k)
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  static constexpr char HEX[] = "0123456789ABCDEF";
  return {HEX[crc >> 12], HEX[(crc >> 8) & 0xF], HEX[(crc >> 4) & 0xF], HEX[crc & 0xF]};
}

bool conferir_crc(std::string_view payload) {
  // O campo de CRC é o último: "63", "04" e quatro dígitos hexadecimais. Confere-se nessa
  // posição, e não procurando o último "6304" do texto: um CRC que dê ele mesmo 6304 (o
  // payload termina em "63046304") é válido e seria tomado pelo campo.
  if (payload.size() < 8) return false;
  const size_t inicio = payload.size() - 8;
  if (payload.substr(inicio, 4) != "6304") return false;
  std::string informado(payload.substr(inicio + 4));
  for (char& c : informado) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return informado == crc16(payload.substr(0, inicio + 4));
}

BrCode ler(std::string_view payload) {
  BrCode b;
  // O tamanho antes de tudo: a leitura dos campos não é linear no tamanho, e nenhum BR Code
  // passa de 512 caracteres (contados sem copiar nem aparar).
  size_t caracteres = 0;
  for (size_t i = 0; i < payload.size() && caracteres <= brcode::TAMANHO_MAXIMO + 64; i += bytes_do_caractere(payload, i))
    ++caracteres;
  if (caracteres > brcode::TAMANHO_MAXIMO + 64 ||
      (b.payload = texto::aparar(payload), avancar(b.payload, 0, brcode::TAMANHO_MAXIMO + 1) != std::string_view::npos))
    throw BrCodeError("O código Pix passa de " + std::to_string(brcode::TAMANHO_MAXIMO) +
                      " caracteres: não é um BR Code.");
  if (b.payload.empty()) throw BrCodeError("Payload vazio.");
  if (!conferir_crc(b.payload))
    throw BrCodeError(
        "O código Pix não passou na verificação (CRC). Ele chegou incompleto ou foi alterado — "
        "peça ao banco novamente.");
  b.campos = ler_campos(b.payload, 0);

  // Sem o campo 26 lido como subcampos não há conta Pix: o payload seria de outro arranjo
  // e passaria por Pix sem chave nem localização.
  const CampoBrCode* conta = b.campo(ID_MERCHANT_PIX);
  if (!conta) throw BrCodeError("O QR não é do Pix: falta a conta Pix (campo 26).");
  if (!conta->composto)
    throw BrCodeError("A conta Pix do QR (campo 26) está danificada: os subcampos dela não se leem.");
  const CampoBrCode* gui = conta->subcampo("00");
  if (!gui) throw BrCodeError("A conta Pix do QR (campo 26) não traz o domínio do Pix (subcampo 00).");
  // O GUI é um nome de domínio: a caixa não conta ("BR.GOV.BCB.PIX" também é Pix).
  if (!gui || !igual_sem_caixa(gui->valor, GUI_PIX))
    throw BrCodeError("O QR não é do Pix (domínio “" + valor_de(gui) + "”).");
  b.chave = valor_de(conta->subcampo("01"));
  b.url = valor_de(conta->subcampo("25"));

  const CampoBrCode* adicionais = b.campo(ID_ADICIONAIS);
  if (adicionais && adicionais->composto) b.txid = valor_de(adicionais->subcampo("05"));
  // "***" é o marcador de "sem identificador" (o Pix dinâmico leva o txid na localização).
  if (b.txid == "***") b.txid.clear();

  b.valor = valor_de(b.campo("54"));
  b.beneficiario = valor_de(b.campo("59"));
  b.cidade = valor_de(b.campo("60"));
  return b;
}

std::vector<std::string> problemas_de_formato(const BrCode& b) {
  std::vector<std::string> p;
  auto exigir = [&](std::string_view id, std::string_view esperado, const std::string& nome) {
    const std::string v = valor_de(b.campo(id));
    if (v != esperado)
      p.push_back(nome + " (campo " + std::string(id) + ") deve ser “" + std::string(esperado) + "”; veio “" + v + "”.");
  };
  exigir("00", "01", "O formato do payload");
  exigir("53", "986", "A moeda");
  exigir("58", "BR", "O país");
  if (texto::aparar(b.beneficiario).empty()) p.emplace_back("Falta o nome do beneficiário (campo 59).");
  if (texto::aparar(b.cidade).empty()) p.emplace_back("Falta a cidade do beneficiário (campo 60).");
  if (b.chave.empty() && b.url.empty())
    p.emplace_back("A conta Pix (campo 26) não traz chave nem URL.");
  else if (!b.chave.empty() && !b.url.empty())
    p.emplace_back("A conta Pix (campo 26) traz chave e URL ao mesmo tempo; deve trazer só uma.");
  return p;
}

ConferenciaPix conferir_contra_boleto(std::string_view payload, const Decimal& valor) {
  ConferenciaPix c;
  try {
    c.brcode = ler(payload);
  } catch (const BrCodeError& e) {
    c.problemas.emplace_back(e.what());
    return c;
  }
  const BrCode& b = *c.brcode;
  c.problemas = problemas_de_formato(b);
  if (!b.valor.empty()) {
    const std::optional<Decimal> valor_qr = ler_valor(b.valor);
    if (!valor_qr)
      c.problemas.push_back("Valor ilegível no QR: “" + b.valor + "”.");
    else if (*valor_qr != valor.quantizar(2, Arredondamento::HALF_EVEN))
      c.problemas.push_back("O QR cobra R$ " + b.valor + " e o boleto é de R$ " + valor.texto() +
                            ".");
  }
  if (!b.dinamico())
    c.problemas.emplace_back(
        "O QR é estático: pagá-lo não baixa o boleto no banco. Para boleto híbrido o banco "
        "precisa devolver um QR dinâmico, com txid.");
  c.ok = c.problemas.empty();
  return c;
}

Json para_json(const BrCode& b) {
  return Json{{"payload", b.payload},     {"chave", b.chave},
              {"txid", b.txid},           {"valor", b.valor},
              {"beneficiario", b.beneficiario}, {"cidade", b.cidade},
              {"url", b.url},             {"dinamico", b.dinamico()},
              {"campos", campos_json(b.campos)}};
}

Json para_json(const ConferenciaPix& c) {
  Json o = {{"ok", c.ok}, {"problemas", c.problemas}};
  if (c.brcode) o["brcode"] = para_json(*c.brcode);
  return o;
}

}  // namespace brcode

}  // namespace quelta::boleto
