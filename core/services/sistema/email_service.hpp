// Envio de e-mail pelo servidor SMTP do grupo de configuração "email": confere a configuração,
// escolhe TLS desde o primeiro byte ou STARTTLS pela porta, autentica só sob TLS, monta a
// mensagem (email_mime) e traduz as falhas do SMTP em frases que dizem ao operador o que fazer.
//
//   auto s = database::nova_sessao();
//   Json t = email::testar(s);          // servidor, remetente, mensagem
//   Json r = email::enviar(s, "Ana <ana@ex.com>; caixa@ex.com", "Boleto", "Segue.", "",
//                          {{"boleto.pdf", bytes}});   // destinatarios, assunto, anexos
//
// Qualquer thread, cada chamada com a sua sessão. Falha: EmailInvalidoError, com a frase.
// O TLS confere certificado e nome do servidor sempre, pelo repositório do sistema; a variável
// QUELTA_CA_EXTRA pode nomear um arquivo PEM de autoridades a mais (a dos testes).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"
#include "core/services/sistema/sistema_erros.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::email {

class EmailInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Segundos de espera de cada conexão SMTP (conexão, cada resposta, transferência parada).
inline constexpr long TIMEOUT = 20;

// Anexo: nome do arquivo ("anexo" quando vazio) e os bytes.
struct AnexoEmail {
  std::string nome;
  std::string conteudo;
};

// A mensagem montada: o texto pronto para o DATA, o envelope e o que a resposta informa.
struct MensagemMontada {
  std::string bruta;
  std::string remetente;                // endereço do envelope
  std::vector<std::string> envelope;    // só os endereços, na ordem dos destinatários
  std::string assunto;                  // o usado ("(sem assunto)" quando vazio)
  std::vector<std::string> anexos;      // nomes dos anexos com conteúdo, já limpos
};

// TLS desde o primeiro byte? A porta 465 sempre; 587 e 25 nunca (STARTTLS); outras, usar_ssl.
bool tls_desde_o_inicio(long porta, bool usar_ssl);

// Um ou mais caracteres que não são arroba nem espaço, arroba, idem, ponto, idem (aparado).
bool endereco_valido(std::string_view endereco);
// O endereço de um destinatário: o que está entre < e > em "Nome <endereco>", ou o texto todo.
std::string endereco_de(std::string_view destinatario);
// Destinatários de um texto: separados em "," e ";" fora de aspas e de <>, aparados, sem vazios.
std::vector<std::string> separar_destinatarios(std::string_view texto);

// A linha da configuração de e-mail, ou vazio quando nunca foi criada.
std::optional<database::Registro> configuracao(database::Sessao& s);
// Conecta (com o login), manda NOOP e encerra: servidor "{host}:{porta}", remetente, mensagem.
Json testar(database::Sessao& s);
// Monta a mensagem a partir da linha de configuração (sem conferir endereços).
MensagemMontada montar(const database::Registro& cfg, const std::vector<std::string>& para,
                       std::string_view assunto, std::string_view corpo, std::string_view html = "",
                       const std::vector<AnexoEmail>& anexos = {});
// Confere, monta e envia: destinatarios (a lista limpa), assunto (o usado), anexos (nomes).
Json enviar(database::Sessao& s, const std::vector<std::string>& para, std::string_view assunto,
            std::string_view corpo, std::string_view html = "",
            const std::vector<AnexoEmail>& anexos = {});
Json enviar(database::Sessao& s, std::string_view para, std::string_view assunto,
            std::string_view corpo, std::string_view html = "",
            const std::vector<AnexoEmail>& anexos = {});

}  // namespace quelta::email
