// Núcleo das bibliotecas simuladas: a sessão de cada handle, a configuração lida do INI, o
// cenário de testes (QUELTA_ACBR_CENARIO), o diário de chamadas (QUELTA_ACBR_DIARIO) e o
// protocolo do buffer de resposta. Cada módulo (nfe.cpp, nfse.cpp ...) exporta as suas funções
// C e chama daqui; nada disto sai da biblioteca.
//
// Cenário: um INI com uma seção por função exportada (nome completo, "NFE_Enviar"):
//   retorno = -10        força a falha com esse código (mensagem = o texto de UltimoRetorno)
//   tamanho = 20000      a resposta ocupa exatamente esse número de bytes
//   sem_status = 1       a resposta vem sem cStat/xMotivo (o XML de retorno fica no disco)
//   espera_ms = 200      a chamada demora esse tempo antes de responder
//   lote = 1             (NFE_Enviar) o código do lote na frente e o protocolo da nota dentro
//   qualquer outra chave entra na resposta com o seu valor (cStat = 204, Situacao = ...)
// O arquivo é relido a cada chamada, para que um teste troque o cenário entre uma e outra.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace acbr_simulado {

// Seção -> chave -> valor; nomes comparados sem caixa (guardados em minúsculas).
using Ini = std::map<std::string, std::map<std::string, std::string>>;
Ini ler_ini(std::string_view texto);
std::string valor_ini(const Ini& ini, std::string_view secao, std::string_view chave);
std::string minusculas(std::string_view s);
std::string aparar(std::string_view s);
std::string digitos(std::string_view s);
std::string ler_arquivo(const std::string& caminho, bool* ok = nullptr);
bool gravar_arquivo(const std::string& caminho, std::string_view conteudo);
std::string agora_iso();

struct Sessao {
  std::string modulo;          // "nfe", "nfse", "posprinter", "boleto"
  std::string arquivo_config;  // o INI dado a Inicializar
  Ini config;
  // Segredos gravados por ConfigGravarValor: só na memória, nunca no diário nem em arquivo.
  std::string senha_certificado;
  std::string csc;
  std::string ultimo;  // texto de UltimoRetorno: a última resposta ou a última falha
  std::vector<Ini> documentos;
  bool assinado = false;
  std::string xml_carregado;
  std::FILE* porta = nullptr;
  std::string nome_porta;

  std::string valor(std::string_view secao, std::string_view chave) const {
    return valor_ini(config, secao, chave);
  }
  // Pasta onde a biblioteca guarda XMLs e registros: [<secao>] PathSalvar, senão [DFe].
  std::string pasta_salvar(std::string_view secao) const;
};

// Registro dos handles vivos: um handle desconhecido ou já finalizado é recusado.
Sessao* sessao_de(void* handle);
void* nova_sessao(Sessao* s);
void apagar_sessao(void* handle);

// Seção do cenário para a função (vazia sem cenário).
std::map<std::string, std::string> cenario(std::string_view funcao);

// Uma linha no diário: a função e os argumentos, com segredos mascarados e textos longos
// trocados pelo tamanho.
void anotar(std::string_view funcao, const std::vector<std::string>& argumentos,
            const std::vector<bool>& secretos = {});

// Falha: guarda a mensagem para UltimoRetorno e devolve o código.
int falhar(Sessao& s, int codigo, std::string mensagem);
// Aplica "retorno" do cenário: o código da falha forçada, ou 0 quando não há.
int falha_do_cenario(Sessao& s, std::string_view funcao);
// Resposta em texto no buffer do chamador: copia o que cabe (com o NUL) e põe em *tamanho o
// tamanho da resposta inteira, sem o NUL; a resposta também fica em UltimoRetorno.
int responder(Sessao& s, const std::string& texto, char* buffer, int* tamanho);
// Resposta estruturada: acrescenta as chaves do cenário ao primeiro objeto, aplica sem_status e
// tamanho e formata como JSON (TipoResposta = 2) ou INI.
int responder_json(Sessao& s, std::string_view funcao, nlohmann::ordered_json resposta,
                   char* buffer, int* tamanho);

// Certificado A1 (PKCS#12) aberto com a senha: os campos que ObterCertificados devolve.
struct DadosCertificado {
  std::string serie, titular, cnpj, validade, emissor;
};
bool abrir_certificado(const std::string& caminho, const std::string& senha, DadosCertificado& d,
                       std::string& erro);
// O certificado da configuração ([DFe] ArquivoPFX) com a senha gravada na sessão.
bool certificado_da_sessao(Sessao& s, DadosCertificado& d, std::string& erro);

// Um PDF pequeno de verdade, uma página, uma linha de texto por item.
std::string pdf_simples(const std::vector<std::string>& linhas);

// Dígito verificador módulo 11 (pesos 2 a 9 da direita para a esquerda; resto 0 ou 1 dá 0).
int dv_modulo11(std::string_view numeros);
bool cnpj_valido(std::string_view cnpj);
bool cpf_valido(std::string_view cpf);

}  // namespace acbr_simulado
