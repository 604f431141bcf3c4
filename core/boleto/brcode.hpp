// Leitura e conferência do payload Pix (BR Code) que o banco devolve para o boleto híbrido.
// Só lê e confere: o sistema nunca monta um payload (um Pix feito aqui seria estático, pagável
// mas incapaz de baixar o boleto no banco).
//
//   BrCode b = brcode::ler(payload);                      // BrCodeError se corrompido
//   ConferenciaPix c = brcode::conferir_contra_boleto(payload, Decimal::de_texto("150.00"));
//   if (!c.ok) mostrar(c.problemas);
//
// Funções puras, sem estado: qualquer thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/decimal.hpp"
#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"

namespace quelta::boleto {

// Payload malformado ou corrompido.
class BrCodeError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Um campo lido: id, valor como texto e, quando o id é composto e o valor se lê como sequência
// de campos, os subcampos (na ordem em que apareceram).
struct CampoBrCode {
  std::string id;
  std::string valor;
  bool composto = false;
  std::vector<CampoBrCode> subcampos;

  // O subcampo do id, ou nulo.
  const CampoBrCode* subcampo(std::string_view id_procurado) const;
};

// O que um payload tem para conferir e mostrar.
struct BrCode {
  std::string payload;       // como lido, aparado
  std::string chave;         // chave Pix: 26/01
  std::string txid;          // identificador da transação: 62/05 ("***" conta como nenhum)
  std::string valor;         // 54, como escrito
  std::string beneficiario;  // 59
  std::string cidade;        // 60
  std::string url;           // 26/25, a localização do payload dinâmico
  std::vector<CampoBrCode> campos;  // todos os campos do nível de cima

  // Dinâmico é o que tem URL de localização: só esse baixa o boleto no banco.
  bool dinamico() const { return !url.empty(); }
  const CampoBrCode* campo(std::string_view id) const;
};

// Resultado da conferência de um payload contra o valor do boleto.
struct ConferenciaPix {
  bool ok = false;
  std::vector<std::string> problemas;
  std::optional<BrCode> brcode;  // ausente quando o payload não se lê
};

namespace brcode {

// Ids cujo valor é por sua vez uma sequência de campos.
inline constexpr std::array<std::string_view, 11> COMPOSTOS = {
    "26", "27", "28", "29", "30", "31", "62", "64", "80", "81", "82"};
inline constexpr std::string_view ID_MERCHANT_PIX = "26";
inline constexpr std::string_view ID_ADICIONAIS = "62";
inline constexpr std::string_view ID_CRC = "63";
inline constexpr std::string_view GUI_PIX = "br.gov.bcb.pix";

// CRC-16/CCITT-FALSE dos bytes UTF-8 do texto, em 4 dígitos hexadecimais maiúsculos.
std::string crc16(std::string_view dados);

// Verdadeiro quando o payload termina no campo de CRC ("6304" e 4 dígitos hexadecimais, em
// qualquer caixa) e o CRC confere com tudo o que vem antes dos 4 dígitos.
bool conferir_crc(std::string_view payload);

// Maior payload lido: um BR Code cabe em 512 caracteres, e o que passa disso é recusado antes
// de qualquer leitura.
inline constexpr size_t TAMANHO_MAXIMO = 512;

// Lê e confere o payload; falha com BrCodeError (grande demais, CRC, id de campo que não são
// dois dígitos, conta Pix ausente ou danificada).
BrCode ler(std::string_view payload);

// O que faria um aplicativo de pagamento recusar um payload que se lê: formato (campo 00)
// diferente de "01", moeda diferente de 986, país diferente de BR, nome ou cidade vazios, e a
// conta Pix sem chave e sem URL ou com as duas. Vazio quando nada disso acontece.
std::vector<std::string> problemas_de_formato(const BrCode& b);

// Confere o payload contra o valor do boleto: legível, bem formado, mesmo valor, dinâmico.
ConferenciaPix conferir_contra_boleto(std::string_view payload, const Decimal& valor);

// Formas para a página: campos viram objeto id -> texto ou objeto aninhado.
Json para_json(const BrCode& b);
Json para_json(const ConferenciaPix& c);

}  // namespace brcode

}  // namespace quelta::boleto
